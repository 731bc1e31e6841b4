/*
 * Checks how the transform that matches an avatar's skeleton is found in a scene by path hashes,
 * and how the runtime records of avatars, evaluation outputs and animation sets are created, reset
 * and freed. The environment at the top prepares transforms and animation classes before the tests
 * run. The tests of records hand a TrackingAllocator to the create and destroy calls and require
 * its set of live blocks to be empty at the end. HumanAvatar supplies the skeletons from an
 * allocator of its own, so its blocks do not enter that count.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Runtime/Animation/AvatarRootSearch.h"
#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Utilities/CRC32.h"
#include "Testing/AnimationWriter/AvatarWriter.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

using namespace jorvane;
using namespace jorvane::memory;
using animationwriter::BuildSkeleton;
using animationwriter::NameID;

namespace
{
    // Transforms, game objects and the animation assets for the whole executable.
    class ValueTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            // Objects with the MeshFilter class ID are PropertyHolder instances in this
            // executable.
            ProvideEngineClassImplementation(ClassID::MeshFilter, ConcreteClassImplementation<PropertyHolder>());
            ProvideAnimationClassImplementations();
            ProvideAnimatorEvaluationTestClasses();
        }
        // The handlers are registered in the later hook, when the classes they deal with exist.
        void AfterEngineClasses() override { RegisterAnimatorEvaluationTestHandlers(); }
    };
    VELTO_TEST_ENVIRONMENT(ValueTestEnvironment);

    // Counts the blocks it hands out that have not come back.
    class TrackingAllocator : public Allocator
    {
    public:
        // Blocks that a failed test left behind are freed without a report, so a test that wants
        // to find leaks has to check the live set itself before the allocator goes.
        ~TrackingAllocator()
        {
            for (void* p : live)
                std::free(p);
        }
        void* Allocate(uint64_t size, size_t alignment) override
        {
            // Alignments below 16 are raised to 16, and the size is rounded up to a multiple of 16
            // with 16 bytes more. A request for 4 bytes aligned to 2 takes 32 bytes; one for 0
            // bytes takes 16, so it still gets a block of its own.
            void* p = std::aligned_alloc(alignment < 16 ? 16 : alignment, ((size_t(size) + 15) / 16) * 16 + 16);
            live.insert(p);
            ++made;
            return p;
        }
        void Deallocate(void* p) override
        {
            // The erase returns 1 for a block in the set and 0 for any other pointer. A null
            // pointer handed back would fail here too, so the destroy functions have to skip
            // members that were not made.
            EXPECT_EQ(1u, live.erase(p)) << "a block freed twice or never made here";
            std::free(p);
        }
        std::set<void*> live;
        // Only ever goes up, unlike the live set, so a test can show that blocks were really taken
        // from here.
        size_t made = 0;
    };

    TEST(AvatarRootSearch, PathsHashAsChecksumsOfTheirText)
    {
        // The hash is carried on from one path element to the next, with the slash added between
        // elements but not before the first, as the second check shows. A search can therefore
        // extend its parent's hash on the way down instead of building path strings.
        EXPECT_EQ(NameID("Hips/Spine"), CRCDone(AppendPathHash(AppendPathHash(CRCBegin(), "Hips"), "Spine")));
        EXPECT_EQ(NameID("Hips"), CRCDone(AppendPathHash(CRCBegin(), "Hips")));
    }

    TEST(AvatarRootSearch, FindsTheTransformWhoseDescendantsMatchTheSkeleton)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        // Nodes are given by full path and parent index. Node 0 has the empty path and stands for
        // the root transform itself, whatever its name in the scene.
        Skeleton* skeleton = BuildSkeleton(allocator, {"", "A", "A/B", "A/B/C"}, {-1, 0, 1, 2});
        struct Case
        {
            const char* name;
            // Scene rows: name, parent row (-1 root).
            std::vector<std::pair<const char*, int>> rows;
            int expected;  // row, or -1 for none
        };
        // The answer is the transform that plays the part of node 0, not the first named bone. In
        // the second case that is \"Armature\" in row 2, since \"A\", \"A/B\" and \"A/B/C\" are
        // all found below it.
        const Case cases[] = {
            {"the skeleton at the animator's own transform", {{"Rig", -1}, {"A", 0}, {"B", 1}, {"C", 2}}, 0},
            {"the skeleton under Armature", {{"Char", -1}, {"Mesh", 0}, {"Armature", 0}, {"A", 2}, {"B", 3}, {"C", 4}}, 2},
            {"no match anywhere", {{"Rig", -1}, {"X", 0}, {"Y", 1}}, -1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Scene scene;
            std::vector<Transform*> transforms;
            // A parent has to stand in an earlier row than its children, because its transform is
            // looked up while the list is still growing.
            for (const auto& row : c.rows)
                transforms.push_back(&scene.Add(row.first, row.second < 0 ? nullptr : transforms[size_t(row.second)]));
            Transform* found = FindAvatarRoot(skeleton, nullptr, 0, *transforms[0], true);
            EXPECT_EQ(c.expected < 0 ? nullptr : transforms[size_t(c.expected)], found);
        }
    }

    TEST(AvatarRootSearch, SameNamedSiblingsMatchInTheOrderTheyAreExpected)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        // Two nodes named "A" below the root; the second has the child "X".
        Skeleton* skeleton = BuildSkeleton(allocator, {"", "A", "A", "A/X"}, {-1, 0, 0, 2});
        Scene scene;
        Transform& root = scene.Add("Rig", nullptr);
        Transform& first = scene.Add("A", &root);
        Transform& second = scene.Add("A", &root);
        scene.Add("X", &second);
        // The last argument is the child position where the search begins. The root has two
        // children, so position 2 lies past the end and the search goes on from position 0.
        EXPECT_EQ(&first, FindChildByPathHash(root, CRCBegin(), NameID("A"), 0).child);
        EXPECT_EQ(&second, FindChildByPathHash(root, CRCBegin(), NameID("A"), 1).child) << "from the expected position";
        EXPECT_EQ(&first, FindChildByPathHash(root, CRCBegin(), NameID("A"), 2).child) << "wrapping round";
        EXPECT_EQ(nullptr, FindChildByPathHash(root, CRCBegin(), NameID("Z"), 0).child);
        // Node 1 takes the first \"A\", node 2 the second, and \"X\" is found below that: 3
        // matches, with the root not counted. Had both nodes taken the first \"A\", \"X\" would be
        // missing and the count would be 2.
        EXPECT_EQ(3u, CountSkeletonMatches(root, *skeleton, 0, CRCBegin())) << "the second A is taken for the second node, so X is found";

        // By child names: every (child, entry) pair counts.
        const uint32_t names[] = {NameID("A"), NameID("X"), NameID("A")};
        // The root's two children are both named \"A\", and each matches entries 0 and 2, which
        // makes 4. The entry \"X\" adds nothing, since that transform is a grandchild.
        EXPECT_EQ(4u, CountChildNameMatches(root, names, 3));
        // Without a skeleton the child names decide. The root has 4 matches, the second \"A\" just
        // 1 for its child \"X\", and the first \"A\" none.
        EXPECT_EQ(&root, FindAvatarRoot(nullptr, names, 3, root, false));
    }

    // A 5-node avatar of which 3 nodes are human.
    struct HumanAvatar
    {
        // The allocator must stay the first member: the initializers below draw on it in order of
        // declaration, and it is destroyed after them.
        ChainedAllocator allocator{1 << 14, kMemTempAlloc};
        // The human nodes are 0, 1 and 2. \"Prop\" and \"Head\", nodes 3 and 4, exist in the
        // avatar only and serve as the nodes without a human counterpart.
        Skeleton* avatarSkeleton = BuildSkeleton(allocator, {"", "Hips", "Hips/Spine", "Prop", "Hips/Spine/Head"}, {-1, 0, 1, 0, 2});
        Skeleton* humanSkeleton = BuildSkeleton(allocator, {"", "Hips", "Hips/Spine"}, {-1, 0, 1});
        SkeletonPose* pose = NewSkeletonPose(5, allocator);
        Human* human = new (allocator.Allocate(sizeof(Human), 16)) Human();
        HumanAvatar() { human->m_Skeleton = humanSkeleton; }
    };

    TEST(AvatarRuntime, AConstantMapsHumanNodesAndRootMotionNodes)
    {
        HumanAvatar a;
        TrackingAllocator tracking;
        AvatarConstant* constant = CreateAvatarConstant(a.avatarSkeleton, a.pose, a.pose, a.human, nullptr, -1, xform(), tracking);
        ASSERT_NE(nullptr, constant);
        ASSERT_EQ(3u, constant->m_HumanSkeletonIndexCount);
        // The first array leads from human node to avatar node and so has 3 entries. The reverse
        // one has an entry for each of the 5 avatar nodes, with -1 for the two that are not human.
        EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), std::vector<int32_t>(constant->m_HumanSkeletonIndexArray.Get(), constant->m_HumanSkeletonIndexArray.Get() + 3));
        ASSERT_EQ(5u, constant->m_HumanSkeletonReverseIndexCount);
        EXPECT_EQ((std::vector<int32_t>{0, 1, 2, -1, -1}),
                  std::vector<int32_t>(constant->m_HumanSkeletonReverseIndexArray.Get(), constant->m_HumanSkeletonReverseIndexArray.Get() + 5));
        EXPECT_EQ(0u, constant->m_RootMotionSkeletonIndexCount);
        // Each constant is destroyed before the variable is used again; otherwise its blocks would
        // still be live at the end.
        DestroyAvatarConstant(constant, tracking);

        // Generic, no root-motion bone: no arrays at all.
        constant = CreateAvatarConstant(a.avatarSkeleton, a.pose, a.pose, nullptr, a.humanSkeleton, -1, xform(), tracking);
        EXPECT_EQ(nullptr, constant->m_HumanSkeletonIndexArray.Get());
        EXPECT_EQ(nullptr, constant->m_HumanSkeletonReverseIndexArray.Get());
        EXPECT_EQ(nullptr, constant->m_RootMotionSkeletonIndexArray.Get());
        EXPECT_EQ(-1, constant->m_RootMotionBoneIndex);
        DestroyAvatarConstant(constant, tracking);

        // Generic with a root-motion bone: its chain maps onto the avatar.
        xform bone;
        bone.t = float3(0, 1, 0);
        // The human skeleton now serves as the root-motion skeleton. Bone 2 is \"Hips/Spine\",
        // which is also node 2 of the avatar, so the last entry of the map is 2, and the bone's
        // transform is taken over with y at 1.
        constant = CreateAvatarConstant(a.avatarSkeleton, a.pose, a.pose, nullptr, a.humanSkeleton, 2, bone, tracking);
        ASSERT_EQ(3u, constant->m_RootMotionSkeletonIndexCount);
        EXPECT_EQ(2, constant->m_RootMotionSkeletonIndexArray[2]);
        EXPECT_EQ(1.0f, constant->m_RootMotionBoneX.t.y);
        DestroyAvatarConstant(constant, tracking);

        // The default constant.
        constant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), tracking);
        EXPECT_EQ(0u, constant->GetAvatarNodeCount());
        DestroyAvatarConstant(constant, tracking);
        DestroyAvatarConstant(nullptr, tracking);
        EXPECT_TRUE(tracking.live.empty());
    }

    TEST(AvatarRuntime, RecordsStartAtTheirInitialValuesAndEveryBlockComesBack)
    {
        HumanAvatar a;
        TrackingAllocator tracking;
        // One float and one position, so each kind has a single value at index 0. The layout only
        // points at this array, which must outlive its use.
        ValueConstant entries[] = {{1, kFloatType, 0}, {2, kPositionType, 0}};
        ValueArrayConstant layout;
        layout.m_Count = 2;
        layout.m_ValueArray = entries;
        for (bool human : {true, false})
            for (bool hierarchy : {true, false})
            {
                SCOPED_TRACE(std::string(human ? "human" : "generic") + (hierarchy ? ", hierarchy" : ", optimized"));
                AvatarConstant* constant = CreateAvatarConstant(a.avatarSkeleton, a.pose, a.pose, human ? a.human : nullptr, nullptr, -1, xform(), tracking);
                AvatarDataSet* data = CreateAvatarDataSet(*constant, tracking);
                EXPECT_EQ(-1, data->secondaryTargetIndex);
                EXPECT_EQ(1.0f, data->pivotFactor);
                AvatarMemory* memory = CreateAvatarMemory(*constant, tracking);
                EXPECT_EQ(0.5f, memory->m_PivotWeight);
                AvatarWorkspace* workspace = CreateAvatarWorkspace(*constant, tracking);
                // Human parts are made for human avatars only, and the scratch pose has the 3
                // nodes of the human skeleton, not the 5 of the avatar.
                EXPECT_EQ(human, workspace->humanLocal != nullptr);
                if (human)
                    EXPECT_EQ(3u, workspace->humanScratch->m_Count);
                AvatarOutput* output = CreateAvatarOutput(*constant, hierarchy, tracking);
                // Of the four combinations only a generic avatar with a hierarchy goes without a
                // skeleton pose. The matrix pose depends on the hierarchy alone.
                EXPECT_EQ(!hierarchy || human, output->skeletonPose != nullptr);
                EXPECT_EQ(!hierarchy, output->matrixPose != nullptr);
                EXPECT_EQ(human, output->humanPose != nullptr);
                EXPECT_EQ(nullptr, output->values) << "made with the evaluation set";
                InitAvatarOutputValues(*output, true, layout, tracking);
                EXPECT_NE(nullptr, output->motion);
                EXPECT_EQ(1u, output->values->m_PositionCount);
                // The values are released before they are made again with other settings. Release
                // leaves the pointers null and the output itself usable; without it the first set
                // of blocks would be lost and show up as live.
                ReleaseAvatarOutputValues(output, tracking);
                EXPECT_EQ(nullptr, output->valueMask);
                InitAvatarOutputValues(*output, false, layout, tracking);
                EXPECT_EQ(nullptr, output->motion);

                for (bool keep : {true, false})
                {
                    AnimationEvaluationOutput* evaluation = CreateEvaluationOutput(layout, false, human, keep, tracking);
                    EXPECT_EQ(human, evaluation->motion != nullptr);
                    EXPECT_EQ(human, evaluation->humanPose != nullptr);
                    EXPECT_EQ(human && !keep, evaluation->humanPoseIK != nullptr) << "keep-human-pose gives no IK pose";
                    evaluation->values->m_FloatValues[0] = 3.0f;
                    evaluation->hasMotion = true;
                    AnimationEvaluationOutput* copy = CreateEvaluationOutput(layout, true, human, keep, tracking);
                    HumanPoseMask all;
                    // Every bit is set, so no part of the human pose is left out of the copy.
                    all.word0 = all.word1 = all.word2 = ~0u;
                    CopyEvaluationOutput(*evaluation, *copy, true, human, all);
                    EXPECT_EQ(3.0f, copy->values->m_FloatValues[0]);
                    // In the generic rounds the output has neither motion nor human pose, so both
                    // resets must cope with null members.
                    ResetEvaluationOutputMotion(*evaluation);
                    ResetEvaluationOutputHuman(*evaluation);
                    EXPECT_FALSE(evaluation->hasMotion);
                    // An output kept for reuse comes back as a new one is made.
                    evaluation->values->m_PositionValues[0] = float3(1, 2, 3);
                    // The values, their masks and both flags are dirtied first, so the checks
                    // after the reset cannot pass on values that were zero from the start. In the
                    // generic rounds the flags are set although no poses exist, and the reset has
                    // to bear that too.
                    evaluation->valueMask->m_FloatValues[0] = 1;
                    evaluation->valueMask->m_PositionValues[0] = 1;
                    evaluation->hasMotion = evaluation->hasHumanPose = true;
                    ResetEvaluationOutput(*evaluation);
                    EXPECT_EQ(0.0f, evaluation->values->m_FloatValues[0]);
                    EXPECT_EQ(0.0f, evaluation->values->m_PositionValues[0].x);
                    EXPECT_EQ(0.0f, evaluation->values->m_PositionValues[0].z);
                    EXPECT_EQ(0, evaluation->valueMask->m_FloatValues[0]);
                    EXPECT_EQ(0, evaluation->valueMask->m_PositionValues[0]);
                    EXPECT_FALSE(evaluation->hasMotion || evaluation->hasHumanPose);
                    DestroyEvaluationOutput(copy, tracking);
                    DestroyEvaluationOutput(evaluation, tracking);
                }

                // What was made from the constant goes before the constant. The memory and the
                // data set are one block each and can be handed straight back, while the output
                // and the workspace hold further blocks and need their own destroy functions.
                DestroyAvatarOutput(output, tracking);
                DestroyAvatarWorkspace(workspace, tracking);
                DeallocateIfNotNull(memory, tracking);
                DeallocateIfNotNull(data, tracking);
                DestroyAvatarConstant(constant, tracking);
                // Checked within the loop, so the trace names the combination that left a block
                // behind.
                EXPECT_TRUE(tracking.live.empty()) << tracking.live.size() << " blocks left";
            }
        // Guards the leak checks against passing for the wrong reason: if the records came from
        // another allocator, the live set would be empty as well.
        EXPECT_GT(tracking.made, 20u);
        DestroyAvatarOutput(nullptr, tracking);
        DestroyAvatarWorkspace(nullptr, tracking);
        DestroyEvaluationOutput(nullptr, tracking);
        ReleaseAvatarOutputValues(nullptr, tracking);
    }

    TEST(AvatarRuntime, OlderAvatarDataReadsTheSkeletonUnderItsOldNames)
    {
        // The registration comes first, since the lookup below searches the table it fills. The
        // lookup goes by the current field name and shows only that older names are accepted for
        // it.
        RegisterAvatarConstantNameConversions();
        for (const char* field : {"m_AvatarSkeleton", "m_AvatarSkeletonPose"})
        {
            SCOPED_TRACE(field);
            EXPECT_NE(nullptr, FindAllowedNameConversions(GetAllowedNameConversions(), "AvatarConstant", field));
        }
    }

    TEST(AvatarRuntime, AnimationSetsOfNoClipsAndOfSomeComeBackWhole)
    {
        TrackingAllocator tracking;
        AnimationSet* empty = CreateAnimationSet(0, tracking);
        ASSERT_NE(nullptr, empty);
        // A set without clips is a valid object with a null clip array, and -1 means that there is
        // no gravity weight value.
        EXPECT_EQ(nullptr, empty->clips);
        EXPECT_EQ(-1, empty->gravityWeightIndex);
        DestroyAnimationSet(empty, tracking);
        AnimationSet* set = CreateAnimationSet(2, tracking);
        ASSERT_EQ(2u, set->clipCount);
        EXPECT_EQ(nullptr, set->clips[1].positionIndex);
        // The set takes over index arrays placed in its clips and frees them on destruction, so
        // they must come from the same allocator. The 4 bytes hold two indices. The other arrays
        // stay null and have to be skipped.
        set->clips[1].floatIndex = static_cast<int16_t*>(tracking.Allocate(4, 2));
        set->valueArrayConstant = CreateValueArrayConstant(2, kFloatType, tracking);
        DestroyAnimationSet(set, tracking);
        DestroyAnimationSet(nullptr, tracking);
        EXPECT_TRUE(tracking.live.empty());
    }
}
