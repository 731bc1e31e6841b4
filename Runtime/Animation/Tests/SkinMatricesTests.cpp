// The skin matrices an Animator without a Transform hierarchy gives skinned meshes: the mapping of bone
// name hashes onto its avatar's skeleton, and the skin-matrix job over its pose of the frame, over its
// default pose when the pose was not written (a culled Animator), and without any pose.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/RuntimeMemory.h"
#include "Runtime/Animation/SkinMatrices.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinMatrixJobData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Testing/AnimationWriter/AvatarWriter.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"

using namespace jorvane;

namespace
{
    const Quaternionf kSkinmatQuarterTurnZ(0.0f, 0.0f, 0.70710678f, 0.70710678f);

    void SkinmatExpectVector(const Vector3f& expected, const Vector3f& actual, const std::string& what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
    }

    // "Chain": the root and Bone0, Bone0/Bone1, Bone0/Bone1/Bone2, each one unit above its parent, on an
    // Animator of "Root" without a Transform hierarchy.
    class SkinmatFixture : public ::testing::Test
    {
    protected:
        SkinmatFixture()
        {
            CreateDirectorManager();
            scene = std::make_unique<Scene>();
            root = &scene->Add("Root", nullptr);
            avatar = CreateObjectOfType<Avatar>();
            animationwriter::FillChainRig(*avatar, "Chain", {"Bone0", "Bone1", "Bone2"},
                                          {float3(0, 1, 0), float3(0, 1, 0), float3(0, 1, 0)});
            animator = CreateObjectOfType<Animator>();
            animator->SetAvatar(avatar);
            animator->SetHasTransformHierarchy(false);
            root->GetGameObject().AddComponentInternal(animator);
        }
        void TearDown() override
        {
            animator->CleanupBeforeDelete();
            scene.reset();
            DeleteEngineObject(avatar);
            DestroyDirectorManager();
        }

        // The hashes of the bones' paths.
        static uint32_t Hash(const char* path) { return animationwriter::NameID(path); }

        // Binds the avatar (the mapping does) and answers the job over the Animator.
        SkinMatrixJobData Job(const std::vector<uint16_t>& nodes, Matrix4x4f* output, int32_t rootIndex, bool raw)
        {
            if (!animator->avatarBindSet.initialized)
                animator->BindAvatar();
            indices = nodes;
            SkinMatrixJobData job;
            std::memset(&job, 0, sizeof(job));
            job.animator = animator;
            job.skeletonIndices = indices.data();
            job.rootIndex = rootIndex;
            job.boneCount = int32_t(nodes.size());
            job.raw = raw;
            job.animatorTransform = root->GetTransformAccess();
            job.output = output;
            return job;
        }

        // Mesh data (one reference) whose bind poses are all a quarter turn about z.
        static SharedMeshData* TurnedBindPoses(int count)
        {
            SharedMeshData* shared = VELTO_NEW(SharedMeshData, kMemTempAlloc, kMemTempAlloc);
            Matrix4x4f turn;
            turn.SetTR(Vector3f(0.0f, 0.0f, 0.0f), kSkinmatQuarterTurnZ);
            shared->m_BindPoses.resize_initialized(size_t(count), turn);
            return shared;
        }

        std::unique_ptr<Scene> scene;
        Transform* root = nullptr;
        Avatar* avatar = nullptr;
        Animator* animator = nullptr;
        std::vector<uint16_t> indices;
    };

    // Only optimized hierarchies are mapped: a Transform hierarchy answers false and logs nothing. A
    // missing hash logs once with the avatar's name, writes -1 and leaves the later entries; 16-bit and
    // 32-bit entries take the same indices.
    TEST_F(SkinmatFixture, BoneHashesMapOntoTheSkeletonOfAnOptimizedAnimatorOnly)
    {
        const uint32_t all[] = {Hash("Bone0/Bone1"), Hash("Bone0"), Hash("Bone0/Bone1/Bone2")};
        const uint32_t gap[] = {Hash("Bone0"), Hash("Bone0/Missing"), Hash("Bone0/Bone1")};
        AnimationLogCapture log;

        animator->SetHasTransformHierarchy(true);
        int16_t shorts[3] = {7, 7, 7};
        EXPECT_FALSE(GetSkeletonBoneIndices(*animator, all, 3, shorts, true));
        EXPECT_EQ(7, shorts[0]);
        EXPECT_TRUE(log.entries.empty());
        EXPECT_FALSE(animator->avatarBindSet.initialized) << "nothing is bound for a Transform hierarchy";

        animator->SetHasTransformHierarchy(false);
        ASSERT_TRUE(GetSkeletonBoneIndices(*animator, all, 3, shorts, true));
        EXPECT_TRUE(animator->avatarBindSet.initialized) << "the avatar is bound on the way";
        EXPECT_EQ((std::vector<int16_t>{2, 1, 3}), std::vector<int16_t>(shorts, shorts + 3));
        int32_t longs[3] = {7, 7, 7};
        ASSERT_TRUE(GetSkeletonBoneIndices(*animator, all, 3, longs, false));
        EXPECT_EQ((std::vector<int32_t>{2, 1, 3}), std::vector<int32_t>(longs, longs + 3));
        EXPECT_TRUE(GetSkeletonBoneIndices(*animator, nullptr, 0, nullptr, true)) << "no bones";
        EXPECT_TRUE(log.entries.empty());

        int16_t partial[3] = {7, 7, 7};
        EXPECT_FALSE(GetSkeletonBoneIndices(*animator, gap, 3, partial, true));
        EXPECT_EQ((std::vector<int16_t>{1, -1, 7}), std::vector<int16_t>(partial, partial + 3));
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ("The input bones do not match the skeleton of the Avatar(Chain).\nPlease check if the Avatar is generated in optimized mode, "
                  "or if the Avatar is valid for the attached SkinnedMeshRenderer.",
                  log.entries[0].message);
        EXPECT_EQ(kLogModeError, log.entries[0].mode);
        EXPECT_EQ(avatar->GetInstanceID(), log.entries[0].instanceID);
    }

    // Without an avatar there is no skeleton to map onto: false, without a log.
    TEST_F(SkinmatFixture, AnAnimatorWithoutAvatarMapsNothing)
    {
        animator->SetAvatar(nullptr);
        AnimationLogCapture log;
        const uint32_t hash = Hash("Bone0");
        int16_t out = 7;
        EXPECT_FALSE(GetSkeletonBoneIndices(*animator, &hash, 1, &out, true));
        EXPECT_EQ(7, out);
        EXPECT_TRUE(log.entries.empty());
    }

    // A culled Animator (its pose not written this frame) gives the matrices of its avatar's default
    // pose placed at its Transform: raw, the nodes' world matrices; else relative to the root bone, times
    // the bind poses (the bind pose on the right).
    TEST_F(SkinmatFixture, ACulledAnimatorGivesItsDefaultPoseAtItsTransform)
    {
        root->SetPositionAndRotation(Vector3f(1.0f, 2.0f, 3.0f), kSkinmatQuarterTurnZ);
        AnimationLogCapture log;

        Matrix4x4f raw[3];
        SkinMatrixJobData job = Job({0, 1, 3}, raw, 1, true);
        RunSkinMatrixJob(job);
        const Vector3f places[] = {Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.0f, 2.0f, 3.0f), Vector3f(-2.0f, 2.0f, 3.0f)};
        for (int i = 0; i < 3; ++i)
        {
            SkinmatExpectVector(places[i], raw[i].GetPosition(), "raw position " + std::to_string(i));
            SkinmatExpectVector(Vector3f(0.0f, 1.0f, 0.0f), raw[i].GetAxisX(), "raw x axis " + std::to_string(i));
            EXPECT_EQ(1.0f, raw[i].Get(3, 3));
        }

        Matrix4x4f relative[3];
        job = Job({1, 2, 3}, relative, 1, false);
        RunSkinMatrixJob(job);
        for (int i = 0; i < 3; ++i)
        {
            SkinmatExpectVector(Vector3f(0.0f, float(i), 0.0f), relative[i].GetPosition(), "position " + std::to_string(i));
            SkinmatExpectVector(Vector3f(1.0f, 0.0f, 0.0f), relative[i].GetAxisX(), "x axis " + std::to_string(i));
        }

        Matrix4x4f bound[3];
        job = Job({1, 2, 3}, bound, 1, false);
        job.sharedMeshData = TurnedBindPoses(3);
        RunSkinMatrixJob(job);
        for (int i = 0; i < 3; ++i)
        {
            SkinmatExpectVector(Vector3f(0.0f, float(i), 0.0f), bound[i].GetPosition(), "bind-posed position " + std::to_string(i));
            SkinmatExpectVector(Vector3f(0.0f, 1.0f, 0.0f), bound[i].GetAxisX(), "bind-posed x axis " + std::to_string(i));
        }
        job.sharedMeshData->Release();
        EXPECT_TRUE(log.entries.empty());
    }

    // The pose written this frame is used as it stands; the root bone's scale stays out of the inverse.
    // A misaligned output is reported and still filled.
    TEST_F(SkinmatFixture, TheWrittenPoseIsUsedRelativeToTheUnscaledRootBone)
    {
        Matrix4x4f unused[1];
        SkinMatrixJobData job = Job({1}, unused, 1, false);
        AvatarBindSet& set = animator->avatarBindSet;
        ASSERT_NE(nullptr, set.output->matrixPose);
        Matrix4* pose = set.output->matrixPose->m_X.Get();
        pose[1].columns[0] = float4(2, 0, 0, 0);
        pose[1].columns[1] = float4(0, 2, 0, 0);
        pose[1].columns[2] = float4(0, 0, 2, 0);
        pose[1].columns[3] = float4(5, 0, 0, 0);
        pose[2].columns[3] = float4(5, 3, 0, 0);
        set.memory->m_SkeletonPoseOutputReady = true;

        alignas(16) unsigned char storage[sizeof(Matrix4x4f) * 2 + 16];
        std::memset(storage, 0xFF, sizeof(storage));
        Matrix4x4f* misaligned = reinterpret_cast<Matrix4x4f*>(storage + 4);
        AnimationLogCapture log;
        job = Job({1, 2}, misaligned, 1, false);
        RunSkinMatrixJob(job);
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ("Skin matrices must be 16-byte aligned", log.entries[0].message);
        EXPECT_EQ(kLogModeError, log.entries[0].mode);
        SkinmatExpectVector(Vector3f(2.0f, 0.0f, 0.0f), misaligned[0].GetAxisX(), "the root bone keeps its scale");
        SkinmatExpectVector(Vector3f(0.0f, 0.0f, 0.0f), misaligned[0].GetPosition(), "at the root");
        SkinmatExpectVector(Vector3f(0.0f, 3.0f, 0.0f), misaligned[1].GetPosition(), "three above the root, unscaled");
        EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, 1.0f), misaligned[1].GetRow(3));

        Matrix4x4f raw[1];
        job = Job({2}, raw, 1, true);
        RunSkinMatrixJob(job);
        SkinmatExpectVector(Vector3f(5.0f, 3.0f, 0.0f), raw[0].GetPosition(), "raw: the pose's matrix");
        EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, 1.0f), raw[0].GetRow(3)) << "a full matrix, whatever the pose's fourth lane holds";
    }

    // Without a skeleton there is no pose: logged, and every matrix is the identity.
    TEST_F(SkinmatFixture, WithoutAPoseTheMatricesAreIdentities)
    {
        animator->SetAvatar(nullptr);
        for (bool withAnimator : {true, false})
        {
            AnimationLogCapture log;
            Matrix4x4f out[2];
            std::memset(out, 0xFF, sizeof(out));
            SkinMatrixJobData job = Job({1, 2}, out, 1, false);
            if (!withAnimator)
                job.animator = nullptr;
            RunSkinMatrixJob(job);
            ASSERT_EQ(1u, log.entries.size()) << withAnimator;
            EXPECT_EQ("no animated pose. thread failure.", log.entries[0].message);
            EXPECT_EQ(kLogModePlainError, log.entries[0].mode);
            for (const Matrix4x4f& m : out)
                EXPECT_EQ(0, std::memcmp(&m, &Matrix4x4f::identity, sizeof(m))) << withAnimator;
        }
    }

    // A self-owned job drops its shared-mesh-data reference and frees itself, on a worker like the
    // renderer's; a job that is not self-owned keeps both.
    TEST_F(SkinmatFixture, ASelfOwnedJobReleasesTheMeshDataAndItself)
    {
        SharedMeshData* shared = TurnedBindPoses(1);
        shared->AddRef();
        ASSERT_EQ(2, shared->GetRefCount());
        Matrix4x4f out[1];
        SkinMatrixJobData* job = CreateSkinMatrixJobData();
        ASSERT_NE(nullptr, job);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(job) & 15u);
        *job = Job({1}, out, 1, false);
        job->sharedMeshData = shared;
        job->selfOwned = true;
        RunSkinMatrixJob(*job);
        EXPECT_EQ(1, shared->GetRefCount());

        SkinMatrixJobData kept = Job({1}, out, 1, false);
        shared->AddRef();
        kept.sharedMeshData = shared;
        RunSkinMatrixJob(kept);
        EXPECT_EQ(2, shared->GetRefCount());
        EXPECT_EQ(shared, kept.sharedMeshData);
        shared->Release();
        shared->Release();
    }
}
