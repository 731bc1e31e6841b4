/*
 * Checks the skeleton operations, the stored layout of an avatar and its human, and what loading
 * does with older, damaged or oversized data. Several asset tests build a rig with the
 * animationwriter helpers, turn it into bytes and a type tree with StoreAvatar, alter one of the
 * two and read it back with ReadAvatar. The streamed read goes by position alone, while the safe
 * read follows the type tree, so changed names or versions in the tree are tested through the safe
 * read. Layout tests count bytes by hand, so adding or reordering a transferred field breaks their
 * sums or offsets.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Testing/AnimationWriter/AvatarWriter.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

using namespace jorvane;
using namespace jorvane::memory;
using animationwriter::NameID;

namespace
{
    Avatar* NewAvatar() { return CreateObjectOfType<Avatar>(); }

    // Copies four bytes from any byte offset, aligned or not, and takes them in the machine's own
    // byte order. There is no bounds check: at + 4 must not exceed the size.
    uint32_t Word(const dynamic_array<uint8_t>& bytes, size_t at)
    {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    }

    // ---- Skeleton operations ----

    TEST(Skeleton, CreationGivesDefaultsAndAllocatesOnlyWhatACountNeeds)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        Skeleton* empty = NewSkeleton(0, 0, allocator);
        ASSERT_NE(nullptr, empty);
        EXPECT_EQ(0u, empty->m_Count);
        EXPECT_EQ(0u, empty->m_AxesCount);
        EXPECT_TRUE(empty->m_Node.IsNull() && empty->m_ID.IsNull() && empty->m_AxesArray.IsNull());

        Skeleton* skeleton = NewSkeleton(3, 2, allocator);
        for (uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(-1, skeleton->m_Node[i].m_ParentId);
            EXPECT_EQ(-1, skeleton->m_Node[i].m_AxesId);
            EXPECT_EQ(0u, skeleton->m_ID[i]);
        }
        for (uint32_t i = 0; i < 2; ++i)
        {
            const Axes& axes = skeleton->m_AxesArray[i];
            EXPECT_EQ(3u, axes.m_Type);
            EXPECT_EQ(1.0f, axes.m_Length);
            EXPECT_EQ(1.0f, axes.m_Limit.m_Min.y);
            EXPECT_EQ(-1.0f, axes.m_Limit.m_Max.z);
            EXPECT_EQ(1.0f, axes.m_PreQ.w);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&axes) % 16);
        }
        SkeletonPose* pose = NewSkeletonPose(3, allocator);
        EXPECT_EQ(1.0f, pose->m_X[2].q.w);
        EXPECT_EQ(1.0f, pose->m_X[2].s.x);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pose->m_X.Get()) % 16);
    }

    TEST(Skeleton, PosesCopyWhatBothHoldAndNodesMapById)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        SkeletonPose* five = NewSkeletonPose(5, allocator);
        SkeletonPose* three = NewSkeletonPose(3, allocator);
        for (uint32_t i = 0; i < 5; ++i)
            five->m_X[i].t = float3(float(i), 0, 0);
        // CopyPose goes by the smaller count in both directions: five into three stops at node 2,
        // and three into five leaves node 4 with its old value of 4.
        CopyPose(*five, *three);
        EXPECT_EQ(2.0f, three->m_X[2].t.x);
        three->m_X[0].t.x = 9.0f;
        CopyPose(*three, *five);
        EXPECT_EQ(9.0f, five->m_X[0].t.x);
        EXPECT_EQ(4.0f, five->m_X[4].t.x) << "only three copied back";

        // Ids may repeat. The search returns the first match, so 7 gives node 1 rather than 2, and
        // an unknown id gives -1.
        Skeleton* twice = NewSkeleton(3, 0, allocator);
        twice->m_ID[0] = 5;
        twice->m_ID[1] = 7;
        twice->m_ID[2] = 7;
        EXPECT_EQ(1, FindNodeById(*twice, 7));
        EXPECT_EQ(-1, FindNodeById(*twice, 8));

        Skeleton* source = NewSkeleton(3, 0, allocator);
        Skeleton* destination = NewSkeleton(4, 0, allocator);
        // Entry i names the destination node of source node i, or -1 for none. Source 0 goes to 2
        // and source 2 to 0, so the inverse reads 2 at 0 and 0 at 2; destination nodes 1 and 3,
        // which nothing maps to, get -1. The output must hold one entry per destination node, here
        // four.
        const int32_t map[] = {2, -1, 0};
        int32_t out[4];
        InvertNodeMap(out, map, *source, *destination);
        EXPECT_EQ((std::vector<int32_t>{2, -1, 0, -1}), std::vector<int32_t>(out, out + 4));

        SkeletonPose* scaled = NewSkeletonPose(1, allocator);
        scaled->m_X[0].s = float3(2, 3, 4);
        scaled->m_X[0].t = float3(5, 6, 7);
        MatrixPose* matrices = NewMatrixPose(1, allocator);
        PoseToMatrices(*scaled, *matrices);
        // With an identity rotation the scale stands on the diagonal and the translation in the
        // fourth column. That column's w is 0, not 1, so code that multiplies by these matrices
        // must not count on a 1 there.
        const Matrix4& m = matrices->m_X[0];
        EXPECT_EQ(2.0f, m.columns[0].x);
        EXPECT_EQ(0.0f, m.columns[0].y);
        EXPECT_EQ(3.0f, m.columns[1].y);
        EXPECT_EQ(4.0f, m.columns[2].z);
        EXPECT_EQ(7.0f, m.columns[3].z);
        EXPECT_EQ(0.0f, m.columns[3].w);
    }

    TEST(Skeleton, TheNodeCountIsStoredWithBothArraysAndTheIdCountStays)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        Skeleton* skeleton = animationwriter::BuildSkeleton(allocator, {"", "Hips", "Hips/Spine"}, {-1, 0, 1});
        const dynamic_array<uint8_t> bytes = WriteStreamed(*skeleton, 0, &allocator);
        // A count is written ahead of each array although m_Count serves both nodes and ids: 4 + 3
        // nodes of 8 bytes, 4 + 3 ids of 4 bytes, and 4 for the empty axes array, 48 bytes in all.
        // The second count therefore sits at 4 + 24 = 28, and a reader has to find the two equal.
        ASSERT_EQ(4u + 24 + 4 + 12 + 4, bytes.size());
        EXPECT_EQ(3u, Word(bytes, 0));
        EXPECT_EQ(3u, Word(bytes, 28));
        Skeleton read;
        ChainedAllocator target(4096, kMemTempAlloc);
        ReadStreamed(read, bytes, 0, &target);
        ASSERT_EQ(3u, read.m_Count);
        EXPECT_EQ(1, read.m_Node[2].m_ParentId);
        EXPECT_EQ(NameID("Hips/Spine"), read.m_ID[2]);
    }

    // A fixed array followed by a marker, to see where a read leaves the stream.
    struct HandThenMarker
    {
        Hand hand;
        uint32_t marker = 0;
        static const char* GetTypeString() { return "HandThenMarker"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The marker has to follow the hand directly, since its value comes out right only if
            // the read used up exactly the stored entries.
            transfer.Transfer(hand, "hand");
            transfer.Transfer(marker, "marker");
        }
    };

    TEST(Avatar, AHandKeepsAtMostFifteenStoredIndicesAndWritesFifteen)
    {
        // 12 entries are fewer than the hand holds and 20 are more. With 12, bones 12 to 14 stay
        // at -1; with 20, the values 15 to 19 are read over and dropped, and the marker at byte 4
        // + 20 * 4 = 84 still comes out.
        for (uint32_t stored : {12u, 20u})
        {
            SCOPED_TRACE(stored);
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            bytes.resize((2 + stored) * 4);
            std::memcpy(bytes.data(), &stored, 4);
            for (uint32_t i = 0; i < stored; ++i)
                std::memcpy(bytes.data() + 4 + i * 4, &i, 4);
            const uint32_t marker = 0xABCD;
            std::memcpy(bytes.data() + 4 + stored * 4, &marker, 4);
            HandThenMarker read;
            ReadStreamed(read, bytes);
            EXPECT_EQ(0xABCDu, read.marker) << "stored values past fifteen are skipped";
            for (uint32_t i = 0; i < kHandBoneCount; ++i)
                EXPECT_EQ(i < stored ? int32_t(i) : -1, read.hand.m_HandBoneIndex[i]) << i;
        }
        Hand hand;
        const dynamic_array<uint8_t> written = WriteStreamed(hand);
        // Writing does not depend on how many indices are set: the count is 15 and the size 64
        // bytes even for a hand with none assigned.
        ASSERT_EQ(4u + 15 * 4, written.size());
        EXPECT_EQ(15u, Word(written, 0));
    }

    TEST(Avatar, AReaderMadeHumanTakesItsDefaults)
    {
        Human human;
        EXPECT_FLOAT_EQ(12.0f / 82.5f, human.m_HumanBoneMass[0]);
        EXPECT_FLOAT_EQ(2.5f / 82.5f, human.m_HumanBoneMass[7]);
        EXPECT_EQ(0.0f, human.m_HumanBoneMass[24]);
        float sum = 0.0f;
        for (float mass : human.m_HumanBoneMass)
            sum += mass;
        EXPECT_NEAR(1.0f, sum, 1e-5f);
        EXPECT_EQ(-1, human.m_HumanBoneIndex[24]);
        EXPECT_EQ(-1, human.m_ColliderIndex[0]);
        EXPECT_EQ(1.0f, human.m_Scale);
        EXPECT_EQ(0.5f, human.m_ForeArmTwist);
        EXPECT_EQ(0.05f, human.m_LegStretch);
        EXPECT_FALSE(human.m_HasTDoF);
        EXPECT_FALSE(human.HasSkeleton());
        Handle handle;
        EXPECT_EQ(0xFFFFFFFFu, handle.m_ID);
        EXPECT_EQ(1.0f, handle.m_X.s.y);
        EXPECT_EQ(1u, Collider().m_Type);
        AvatarConstant constant;
        EXPECT_EQ(-1, constant.m_RootMotionBoneIndex);
        EXPECT_EQ(1.0f, constant.m_RootMotionBoneX.q.w);
    }

    // ---- The asset ----

    TEST(Avatar, ANewAvatarWritesSizeZeroADefaultConstantAndAnEmptyNameTable)
    {
        Avatar* avatar = NewAvatar();
        // A null constant is not left out of the stream: a default one is written in its place, so
        // the layout keeps all the constant's fields.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryStreamWriter writer(bytes);
            StreamWriteTransfer transfer(writer, 0);
            TransferRoot(transfer, *avatar);
        }
        // Name, size; skeleton 12, two poses, name ids; the human 40 + 12 + 4 + 2 * 64 + 4 + 4 + 3 * 104
        // + 32 + 4; two index arrays; root-motion bone and xform; skeleton, pose, index array; the table.
        const size_t human = 40 + 12 + 4 + 2 * 64 + 4 + 4 + 3 * 104 + 32 + 4;
        // This comes to 540 bytes for the human and 648 in all. Each of the three 104s is a count
        // and 25 words, each 64 a hand of a count and 15 words, and each 40 an xform of ten
        // floats.
        const size_t expected = 4 + 4 + 12 + 4 + 4 + 4 + human + 4 + 4 + 4 + 40 + 12 + 4 + 4 + 4;
        ASSERT_EQ(expected, bytes.size());
        EXPECT_EQ(0u, Word(bytes, 4)) << "the size as held";
        // The index lands at byte 32 + 540 + 8 = 580. The xform follows at 584 as three
        // translation, four rotation and three scale floats, so the rotation's w is float 6.
        const size_t rootBone = 4 + 4 + 12 + 4 + 4 + 4 + human + 8;
        EXPECT_EQ(0xFFFFFFFFu, Word(bytes, rootBone));
        float w = 0.0f;
        std::memcpy(&w, bytes.data() + rootBone + 4 + 6 * 4, 4);
        EXPECT_EQ(1.0f, w) << "the identity root-motion rotation";
        EXPECT_EQ(0u, Word(bytes, bytes.size() - 4)) << "an empty name table";
        EXPECT_EQ(nullptr, avatar->GetAvatarConstant()) << "writing keeps no constant";
        EXPECT_FALSE(avatar->IsHuman());
    }

    TEST(Avatar, AnEmptyHumanSkeletonIsNotHumanAndConsistencyRebuildsTheNodeMapOnce)
    {
        Avatar* avatar = NewAvatar();
        animationwriter::FillRig3(*avatar);
        AvatarConstant* constant = avatar->GetAvatarConstant();
        // A human without a skeleton: the object alone neither makes the avatar human nor gives
        // CheckConsistency a map to build.
        constant->m_Human = NewBlobObject<Human>(&avatar->GetAvatarAllocator(), 16);
        EXPECT_FALSE(avatar->IsHuman());
        avatar->CheckConsistency();
        EXPECT_EQ(0u, constant->m_HumanSkeletonIndexCount);

        Avatar* human = NewAvatar();
        animationwriter::FillHumanRig3(*human);
        EXPECT_TRUE(human->IsHuman());
        human->CheckConsistency();
        AvatarConstant& c = *human->GetAvatarConstant();
        // The human skeleton has two nodes, which stand for avatar nodes 1 and 2; CheckConsistency
        // builds this map from human node to avatar node.
        ASSERT_EQ(2u, c.m_HumanSkeletonIndexCount);
        EXPECT_EQ(1, c.m_HumanSkeletonIndexArray[0]);
        EXPECT_EQ(2, c.m_HumanSkeletonIndexArray[1]);
        const int32_t* first = c.m_HumanSkeletonIndexArray.Get();
        human->CheckConsistency();
        EXPECT_EQ(first, c.m_HumanSkeletonIndexArray.Get()) << "a second call leaves it";
    }

    TEST(Avatar, LoadingAndDeletionTellTheUsers)
    {
        Avatar* avatar = NewAvatar();
        MotionUser* a = CreateObjectOfType<MotionUser>();
        MotionUser* b = CreateObjectOfType<MotionUser>();
        ObjectUserList::AddMutual(avatar->GetUsers(), a->users);
        ObjectUserList::AddMutual(avatar->GetUsers(), b->users);
        Received().clear();
        avatar->AwakeAfterLoad(kDidLoadFromDisk);
        avatar->CleanupBeforeDelete();
        // Each event tells both users, the one added last first: b, a for the load and b, a again
        // for the deletion.
        EXPECT_EQ((std::vector<std::string>{"OnDidModifyAvatar:" + ID(b), "OnDidModifyAvatar:" + ID(a), "OnDidModifyAvatar:" + ID(b),
                                            "OnDidModifyAvatar:" + ID(a)}),
                  Received());
    }

    TEST(Avatar, DestructionReturnsEveryBlock)
    {
        CountingAllocator counting;
        Avatar* avatar = CreateObjectOfType<Avatar>(counting.label);
        animationwriter::FillHumanRig3(*avatar);
        // The avatar lives under a label that tracks blocks. Filling the rig has to take at least
        // one, otherwise the empty list at the end would prove nothing.
        EXPECT_GE(counting.blocks.size(), 1u);
        DeleteEngineObject(avatar);
        EXPECT_TRUE(counting.blocks.empty());
    }

    TEST(Avatar, TheTypeTreeListsTheConstantsFields)
    {
        Avatar* avatar = NewAvatar();
        TypeTree tree;
        GenerateTypeTreeOf(*avatar, tree);
        EXPECT_STREQ("Avatar", tree.Root().Type());
        EXPECT_EQ(1, tree.Root().GetNode().m_Version);
        // Order and names are both part of the format: streamed data is read in this order, and
        // the safe read looks fields up by these names.
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"m_Name", "string"}, {"m_AvatarSize", "unsigned int"}, {"m_Avatar", "AvatarConstant"}, {"m_TOS", "map"}}),
                  Fields(tree.Root()));
        const TypeTreeIterator constant = tree.Root().FindChild("m_Avatar");
        EXPECT_EQ(3, constant.GetNode().m_Version);
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                      {"m_AvatarSkeleton", "OffsetPtr"}, {"m_AvatarSkeletonPose", "OffsetPtr"}, {"m_DefaultPose", "OffsetPtr"},
                      {"m_SkeletonNameIDArray", "vector"}, {"m_Human", "OffsetPtr"}, {"m_HumanSkeletonIndexArray", "vector"},
                      {"m_HumanSkeletonReverseIndexArray", "vector"}, {"m_RootMotionBoneIndex", "int"}, {"m_RootMotionBoneX", "xform"},
                      {"m_RootMotionSkeleton", "OffsetPtr"}, {"m_RootMotionSkeletonPose", "OffsetPtr"}, {"m_RootMotionSkeletonIndexArray", "vector"}}),
                  Fields(constant));
        EXPECT_EQ(2, constant.FindChild("m_Human.data").GetNode().m_Version);
        EXPECT_STREQ("staticvector", constant.FindChild("m_Human.data.m_LeftHand.data.m_HandBoneIndex").Type());
        EXPECT_STREQ("staticvector", constant.FindChild("m_Human.data.m_HumanBoneMass").Type());
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"m_Node", "vector"}, {"m_ID", "vector"}, {"m_AxesArray", "vector"}}),
                  Fields(constant.FindChild("m_AvatarSkeleton.data")));
        EXPECT_STREQ("Axes", constant.FindChild("m_AvatarSkeleton.data.m_AxesArray.Array.data").Type());
        EXPECT_NE(0, constant.FindChild("m_AvatarSkeleton.data.m_AxesArray.Array.data.m_Sgn").GetNode().m_MetaFlag & 0x200000);
        EXPECT_EQ(nullptr, avatar->GetAvatarConstant());
    }

    TEST(Avatar, NameTableEntriesComeBackInAscendingIdOrder)
    {
        Avatar* avatar = NewAvatar();
        avatar->GetNameTable()[30] = "c";
        avatar->GetNameTable()[10] = "a";
        avatar->GetNameTable()[20] = "b";
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryStreamWriter writer(bytes);
            StreamWriteTransfer transfer(writer, 0);
            TransferRoot(transfer, *avatar);
        }
        // The table is last: count, then id, length, text and padding per entry.
        const size_t table = bytes.size() - (4 + 3 * 12);
        EXPECT_EQ(3u, Word(bytes, table));
        EXPECT_EQ(10u, Word(bytes, table + 4));
        EXPECT_EQ(20u, Word(bytes, table + 16));
        EXPECT_EQ(30u, Word(bytes, table + 28));
    }

    // The streamed bytes of an avatar and its type tree.
    struct AvatarBytes
    {
        TypeTree tree;
        dynamic_array<uint8_t> bytes{kMemTempAlloc};
    };
    AvatarBytes StoreAvatar(Avatar& avatar)
    {
        AvatarBytes stored;
        // Tree and bytes come from the same avatar and match at this point; a test then edits one
        // of them to stand for older or damaged data.
        GenerateTypeTreeOf(avatar, stored.tree);
        MemoryStreamWriter writer(stored.bytes);
        StreamWriteTransfer transfer(writer, 0);
        TransferRoot(transfer, avatar);
        return stored;
    }
    // The streamed read is not given the tree at all, so edits to the tree take effect only with
    // safe set. The name passed to the reader is the one that error messages are expected to
    // contain.
    void ReadAvatar(Avatar& avatar, const AvatarBytes& stored, bool safe)
    {
        MemoryStreamReader reader(stored.bytes.data(), stored.bytes.size(), "rig.assets");
        if (safe)
            SafeReadOf(avatar, reader, stored.tree.Root(), 0, int64_t(stored.bytes.size()));
        else
        {
            StreamReadTransfer transfer(reader);
            TransferRoot(transfer, avatar);
        }
    }

    TEST(Avatar, Rig3ReadsBackThroughBothReadsInBothByteOrders)
    {
        // The file system and the read manager are set up only if no file system exists yet, and
        // torn down in reverse order only if this test made them.
        const bool ownFileSystem = GetFileSystem() == nullptr;
        if (ownFileSystem)
        {
            CreateFileSystem();
            CreateAsyncReadManager();
        }
        for (bool human : {false, true})
            for (bool bigEndian : {false, true})
                for (bool typeTrees : {true, false})
                {
                    SCOPED_TRACE(std::string(human ? "human " : "") + (bigEndian ? "big-endian " : "") + (typeTrees ? "trees" : "no trees"));
                    Avatar* source = NewAvatar();
                    source->SetName("Rig3");
                    if (human)
                        animationwriter::FillHumanRig3(*source);
                    else
                        animationwriter::FillRig3(*source);
                    serializedwriter::SerializedFileWriter writer;
                    writer.options.bigEndian = bigEndian;
                    writer.options.typeTrees = typeTrees;
                    writer.AddObject(*source, 2);
                    Avatar* back = NewAvatar();
                    ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 2, *back));
                    const AvatarConstant* constant = back->GetAvatarConstant();
                    ASSERT_NE(nullptr, constant);
                    EXPECT_EQ(source->GetAvatarSize(), back->GetAvatarSize());
                    ASSERT_EQ(3u, constant->GetAvatarNodeCount());
                    EXPECT_EQ(1, constant->m_AvatarSkeleton->m_Node[2].m_ParentId);
                    EXPECT_EQ(0u, constant->m_AvatarSkeleton->m_ID[0]) << "the root's id";
                    // The skeleton's ids are made from whole paths, while m_SkeletonNameIDArray,
                    // checked below, holds ids made from the last part of each path. For a node
                    // below the first level the two differ.
                    EXPECT_EQ(NameID("Hips/Spine"), constant->m_AvatarSkeleton->m_ID[2]);
                    EXPECT_EQ(1.0f, constant->m_AvatarSkeletonPose->m_X[2].t.y);
                    EXPECT_EQ(1.0f, constant->m_DefaultPose->m_X[1].t.y);
                    EXPECT_EQ(NameID("Spine"), constant->m_SkeletonNameIDArray[2]);
                    EXPECT_EQ(human, back->IsHuman());
                    if (human)
                    {
                        // Bone indices point into the human skeleton, not the avatar's, so 1 is
                        // the second human node, which stands for avatar node 2.
                        EXPECT_EQ(1, constant->m_Human->m_HumanBoneIndex[7]);
                        EXPECT_EQ(0, constant->m_RootMotionBoneIndex);
                    }
                    EXPECT_STREQ("Hips/Spine", back->GetNameTable()[NameID("Hips/Spine")].c_str());
                }
        if (ownFileSystem)
        {
            DestroyAsyncReadManager();
            DestroyFileSystem();
        }
    }

    TEST(Avatar, OlderConstantsGainARootMotionSkeletonAndAReverseNodeMap)
    {
        // The root-motion skeleton is expected just when the data is of version 1 and has a root
        // bone; the reverse map is there in all four runs.
        for (int32_t rootBone : {-1, 1})
            for (int version : {1, 2})
            {
                SCOPED_TRACE("root bone " + std::to_string(rootBone) + " version " + std::to_string(version));
                Avatar* source = NewAvatar();
                animationwriter::FillHumanRig3(*source);
                // Fills the human-to-avatar map {1, 2} before storing. The reverse map expected
                // below is its inverse over the three avatar nodes: {-1, 0, 1}.
                source->CheckConsistency();
                source->GetAvatarConstant()->m_RootMotionBoneIndex = rootBone;
                AvatarBytes stored = StoreAvatar(*source);
                const TypeTreeIterator constant = stored.tree.Root().FindChild("m_Avatar");
                // The bytes stay as they are; the version is lowered in the tree alone. The fields
                // renamed below are no longer found by name, so the safe read steps over their
                // data and the conversions have to supply the members.
                stored.tree.GetNodeMutable(constant).m_Version = version;
                // Older data lacks the fields the conversions fill.
                for (const char* field : {"m_RootMotionSkeleton", "m_RootMotionSkeletonPose", "m_RootMotionSkeletonIndexArray", "m_HumanSkeletonReverseIndexArray"})
                    stored.tree.SetName(constant.FindChild(field), (std::string("old") + field).c_str());
                Avatar* read = NewAvatar();
                ReadAvatar(*read, stored, true);
                const AvatarConstant* c = read->GetAvatarConstant();
                ASSERT_NE(nullptr, c);
                if (version == 1 && rootBone != -1)
                {
                    ASSERT_NE(nullptr, c->m_RootMotionSkeleton.Get());
                    EXPECT_EQ(3u, c->m_RootMotionSkeleton->m_Count);
                    EXPECT_EQ(NameID("Hips"), c->m_RootMotionSkeleton->m_ID[1]);
                    EXPECT_EQ(1.0f, c->m_RootMotionSkeletonPose->m_X[2].t.y);
                    ASSERT_EQ(3u, c->m_RootMotionSkeletonIndexCount);
                    EXPECT_EQ(2, c->m_RootMotionSkeletonIndexArray[2]);
                }
                else
                    EXPECT_EQ(nullptr, c->m_RootMotionSkeleton.Get());
                ASSERT_EQ(3u, c->m_HumanSkeletonReverseIndexCount);
                EXPECT_EQ((std::vector<int32_t>{-1, 0, 1}), std::vector<int32_t>(c->m_HumanSkeletonReverseIndexArray.Get(), c->m_HumanSkeletonReverseIndexArray.Get() + 3));
            }
    }

    TEST(Avatar, OlderNamesOfTheAvatarSkeletonAndItsPoseAreRead)
    {
        Avatar* source = NewAvatar();
        animationwriter::FillRig3(*source);
        AvatarBytes stored = StoreAvatar(*source);
        const TypeTreeIterator constant = stored.tree.Root().FindChild("m_Avatar");
        // The older names are given to the tree alone, so just the safe read, which looks at
        // names, can show that they are accepted.
        stored.tree.SetName(constant.FindChild("m_AvatarSkeleton"), "m_Skeleton");
        stored.tree.SetName(constant.FindChild("m_AvatarSkeletonPose"), "m_SkeletonPose");
        Avatar* read = NewAvatar();
        ReadAvatar(*read, stored, true);
        ASSERT_NE(nullptr, read->GetAvatarConstant());
        EXPECT_EQ(3u, read->GetAvatarConstant()->GetAvatarNodeCount());
        EXPECT_EQ(1.0f, read->GetAvatarConstant()->m_AvatarSkeletonPose->m_X[2].t.y);
    }

    // A human stored before the upper chest was added: 24 bone indices, version 1.
    struct OldHuman : Human
    {
        // Written under the name m_HumanBoneIndex in place of the inherited 25-entry array. It has
        // no starting value, so a test has to fill it before writing.
        int32_t oldBones[24];
        static const char* GetTypeString() { return "Human"; }
        // Hides Human's own Transfer, so it takes effect when the object is transferred as an
        // OldHuman. Fields left out here, such as m_ArmTwist, are absent from the data and keep
        // their defaults on reading.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(m_RootX, "m_RootX");
            TransferOffsetPtr<Skeleton, 8>(transfer, m_Skeleton, "m_Skeleton");
            TransferOffsetPtr<SkeletonPose, 8>(transfer, m_SkeletonPose, "m_SkeletonPose");
            TransferOffsetPtr<Hand, 4>(transfer, m_LeftHand, "m_LeftHand");
            TransferOffsetPtr<Hand, 4>(transfer, m_RightHand, "m_RightHand");
            TransferOffsetArray(transfer, m_HandlesCount, m_Handles, "m_Handles");
            TransferOffsetArray(transfer, m_ColliderCount, m_ColliderArray, "m_ColliderArray");
            TransferFixedArray(transfer, oldBones, "m_HumanBoneIndex");
            TransferFixedArray(transfer, m_HumanBoneMass, "m_HumanBoneMass");
            TransferFixedArray(transfer, m_ColliderIndex, "m_ColliderIndex");
            transfer.Transfer(m_Scale, "m_Scale");
            transfer.Transfer(m_HasTDoF, "m_HasTDoF");
            transfer.Align();
        }
    };

    // A human stored without any of its fields.
    struct BareHuman
    {
        static const char* GetTypeString() { return "Human"; }
        // Version 2 is what a current Human stores, so the read does not take this for older data
        // and run the upper-chest conversion.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.SetVersion(2); }
    };

    TEST(Avatar, AHumanStoredWithoutFieldsKeepsItsConstructionValues)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        BareHuman bare;
        TypeTree tree;
        GenerateTypeTreeOf(bare, tree);
        const dynamic_array<uint8_t> bytes = WriteStreamed(bare, 0, &allocator);
        Human read;
        ReadSafe(read, tree, bytes, 0, &allocator);
        EXPECT_EQ(nullptr, read.m_Skeleton.Get());
        EXPECT_EQ(-1, read.m_HumanBoneIndex[kUpperChestBone]);
        // With 2 / 82.5 added on this side, this checks that bone 1 has a mass of 10 / 82.5.
        EXPECT_FLOAT_EQ(12.0f / 82.5f, read.m_HumanBoneMass[1] + 2.0f / 82.5f);
        EXPECT_EQ(0.5f, read.m_ArmTwist);
        EXPECT_EQ(1.0f, read.m_RootX.q.w);
    }

    TEST(Avatar, AVersionOneHumanMakesRoomForTheUpperChest)
    {
        ChainedAllocator allocator(8192, kMemTempAlloc);
        OldHuman old;
        for (int i = 0; i < 24; ++i)
            old.oldBones[i] = i + 100;
        TypeTree tree;
        GenerateTypeTreeOf(old, tree);
        const dynamic_array<uint8_t> bytes = WriteStreamed(old, 0, &allocator);
        Human read;
        ReadSafe(read, tree, bytes, 0, &allocator);
        // Slots 0 to 8 keep their values, slot 9, kUpperChestBone, becomes -1, and old entries 9
        // to 23 move up by one: 109 lands in slot 10 and 123 in slot 24.
        EXPECT_EQ(108, read.m_HumanBoneIndex[8]);
        EXPECT_EQ(-1, read.m_HumanBoneIndex[kUpperChestBone]);
        EXPECT_EQ(109, read.m_HumanBoneIndex[10]);
        EXPECT_EQ(123, read.m_HumanBoneIndex[24]);
        EXPECT_FLOAT_EQ(12.0f / 82.5f, read.m_HumanBoneMass[0]) << "masses are not moved";

        // Twenty-five stored entries of version 1 stay where they are.
        Human full;
        for (int i = 0; i < kHumanBoneCount; ++i)
            full.m_HumanBoneIndex[i] = i;
        TypeTree fullTree;
        GenerateTypeTreeOf(full, fullTree);
        // Version 1 alone does not start the move; the number of stored entries decides as well.
        // With 25 there is already a slot for the upper chest, and shifting would push entry 9 to
        // slot 10.
        fullTree.GetNodeMutable(fullTree.Root()).m_Version = 1;
        const dynamic_array<uint8_t> fullBytes = WriteStreamed(full, 0, &allocator);
        Human readFull;
        ReadSafe(readFull, fullTree, fullBytes, 0, &allocator);
        EXPECT_EQ(9, readFull.m_HumanBoneIndex[9]);
    }

    TEST(Avatar, AConstantFailingItsChecksIsDroppedWithOneError)
    {
        struct Case
        {
            const char* name;
            void (*damage)(Avatar&);
            const char* problem;
        };
        // Parents have to come before their children, so node 1 with parent 2 is refused by order
        // alone. The rig has no axes, hence "4 of 0", and its human skeleton has two nodes, hence
        // "2 of 2": an index equal to the count is already out of range.
        const Case cases[] = {
            {"a parent cycle", [](Avatar& a) { a.GetAvatarConstant()->m_AvatarSkeleton->m_Node[1].m_ParentId = 2; }, "node 1 has parent 2 not before it"},
            {"a root with a parent", [](Avatar& a) { a.GetAvatarConstant()->m_AvatarSkeleton->m_Node[0].m_ParentId = 1; }, "node 0 that is not the root"},
            {"axes out of range", [](Avatar& a) { a.GetAvatarConstant()->m_AvatarSkeleton->m_Node[2].m_AxesId = 4; }, "node 2 has axes 4 of 0"},
            {"a pose shorter than its skeleton", [](Avatar& a) { a.GetAvatarConstant()->m_DefaultPose->m_Count = 2; }, "the default pose has 2 xforms for 3 nodes"},
            {"name ids not one per node", [](Avatar& a) { a.GetAvatarConstant()->m_SkeletonNameIDCount = 2; }, "the name ids number 2 for 3 nodes"},
            {"an index past the skeleton",
             [](Avatar& a) {
                 // CheckConsistency builds this index array, so it has to run before entry 1 is
                 // overwritten.
                 a.CheckConsistency();
                 a.GetAvatarConstant()->m_HumanSkeletonIndexArray[1] = 7;
             },
             "the human skeleton index array entry 1 is 7 of 3"},
            {"a bone past the human skeleton", [](Avatar& a) { a.GetAvatarConstant()->m_Human->m_HumanBoneIndex[3] = 2; }, "the human bone index entry 3 is 2 of 2"},
        };
        for (const Case& test : cases)
        {
            Avatar* source = NewAvatar();
            source->SetName("Rig3");
            animationwriter::FillHumanRig3(*source);
            test.damage(*source);
            const AvatarBytes stored = StoreAvatar(*source);
            for (bool safe : {false, true})
            {
                SCOPED_TRACE(std::string(test.name) + (safe ? " safe" : " streamed"));
                AnimationLogCapture log;
                Avatar* read = NewAvatar();
                ReadAvatar(*read, stored, safe);
                EXPECT_EQ(nullptr, read->GetAvatarConstant());
                EXPECT_EQ(0u, read->GetAvatarAllocator().GetBlockCount());
                ASSERT_EQ(1u, log.entries.size());
                EXPECT_NE(std::string::npos, log.entries[0].message.find("rig.assets")) << log.entries[0].message;
                EXPECT_NE(std::string::npos, log.entries[0].message.find("'Rig3'")) << log.entries[0].message;
                EXPECT_NE(std::string::npos, log.entries[0].message.find(test.problem)) << log.entries[0].message;
                // The read has to go on past the rejected constant to its end; stopping at the bad
                // value would have the table read from the wrong place.
                EXPECT_EQ(3u, read->GetNameTable().size()) << "the name table after the constant is read";
                EXPECT_FALSE(read->IsHuman());
            }
        }
    }

    TEST(Avatar, NodeAndIdCountsThatDifferOrCountsPastTheDataDropTheConstant)
    {
        Avatar* source = NewAvatar();
        source->SetName("Rig3");
        animationwriter::FillRig3(*source);
        const AvatarBytes stored = StoreAvatar(*source);
        // After the name (4 + 4) and the size: the node count and three nodes, then the id count.
        ASSERT_EQ(3u, Word(stored.bytes, 12));
        // The name takes bytes 0 to 7 and the size 8 to 11, so the nodes run from 16 to 39 and the
        // id count follows at 40. A name of another length could move both counts, which these two
        // checks would catch before the bytes are edited.
        ASSERT_EQ(3u, Word(stored.bytes, 40));
        AvatarBytes fewer = stored;
        const uint32_t two = 2;
        // Removing the third node's bytes, 32 to 39, along with lowering the count keeps the
        // stream in step: the id count now follows at 32 and still says 3, so the disagreement
        // between the counts is what the read meets.
        std::memcpy(fewer.bytes.data() + 12, &two, 4);
        fewer.bytes.erase(fewer.bytes.begin() + 32, fewer.bytes.begin() + 40);
        AvatarBytes huge = stored;
        // As a count of four-byte ids this asks for about 8 GB, so it has to be caught against the
        // bytes that are left.
        const uint32_t past = 0x7FFFFFFF;
        std::memcpy(huge.bytes.data() + 40, &past, 4);
        const std::pair<const AvatarBytes*, const char*> cases[] = {{&fewer, "node and id counts that differ"}, {&huge, "runs past its end"}};
        for (const auto& [damaged, problem] : cases)
            for (bool safe : {false, true})
            {
                SCOPED_TRACE(std::string(problem) + (safe ? " safe" : " streamed"));
                AnimationLogCapture log;
                Avatar* read = NewAvatar();
                ReadAvatar(*read, *damaged, safe);
                EXPECT_EQ(nullptr, read->GetAvatarConstant());
                ASSERT_GE(log.entries.size(), 1u);
                EXPECT_NE(std::string::npos, log.entries.back().message.find(problem)) << log.entries.back().message;
            }

        // Stores the same constant with an overstated size of 0xFFFFFFFF. The read has to succeed
        // without reserving that much: the allocator's capacity is bounded by the data instead, at
        // four times its bytes plus 8192.
        source->SetAvatarConstant(source->GetAvatarConstant(), 0xFFFFFFFFu);
        const AvatarBytes big = StoreAvatar(*source);
        for (bool safe : {false, true})
        {
            Avatar* read = NewAvatar();
            ReadAvatar(*read, big, safe);
            EXPECT_NE(nullptr, read->GetAvatarConstant());
            EXPECT_LT(read->GetAvatarAllocator().GetCurrentCapacity(), uint64_t(big.bytes.size()) * 4 + 8192);
        }
    }
}
