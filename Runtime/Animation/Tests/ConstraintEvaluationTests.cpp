/*
 * Runs position, rotation, scale, parent and aim constraints through evaluation and compares the
 * results with values worked out by hand. Double gives a constraint class plain fields for its
 * queries, a From function of ConstraintJobData turns such a component into a record, and
 * EvaluateConstraint runs that record as a batch of one. A result comes with flags that tell which
 * of its parts were written. Tests that evaluate create Workers first, while tests of records or
 * plain math do without a job queue.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/ConstraintEvaluation.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Transform/TransformMath.h"

using namespace jorvane;

namespace
{
    // Sine and cosine of 45 degrees, so (0, kHalf, 0, kHalf) is a quarter turn about y.
    const float kHalf = 0.70710678f;

    // The constraint components of the tests: every query answers a field.
    template<class Base>
    class Double : public Base
    {
    public:
        float GetWeight() const override { return weight; }
        bool IsActive() const override { return true; }
        bool AppliesStoredOffsets() const override { return applies; }
        const dynamic_array<ConstraintSource>& GetSources() const override { return sources; }
        int32_t GetEvaluationMode() const override { return mode; }
        GameObject* GetConstrainedGameObject() const override { return target; }

        // Stores the instance ID and no pointer. The transform has to exist when the record is
        // built, because a source whose ID resolves to nothing is dropped.
        void AddSource(Transform& transform, float w) { sources.push_back(ConstraintSource{transform.GetInstanceID(), w}); }

        float weight = 1.0f;
        bool applies = true;
        int32_t mode = 0;
        dynamic_array<ConstraintSource> sources{kMemDynamicArray};
        GameObject* target = nullptr;
    };

    // A job queue with two workers for the test's lifetime (unless one exists).
    class Workers
    {
    public:
        // m_Own remembers whether this object made the queue. The destructor tears the job system
        // down just in that case, so a queue that was there before outlives the test.
        Workers() : m_Own(!IsJobQueueCreated())
        {
            if (m_Own)
                CreateJobQueue("Test Job System", "Worker Thread", 2);
        }
        ~Workers()
        {
            if (m_Own)
                DestroyJobSystem();
        }

    private:
        bool m_Own;
    };

    struct Evaluated
    {
        ConstraintResult result;
        uint32_t flags = 0;
    };
    // Moves the record into the batch. Entry i of results and flags belongs to entry i of data,
    // hence index 0 for both; they are copied out because the batch dies on return.
    Evaluated EvaluateConstraint(ConstraintJobData data)
    {
        ConstraintJobBatch batch;
        batch.data.push_back(std::move(data));
        RunConstraintBatch(batch);
        return Evaluated{batch.results[0], batch.flags[0]};
    }

    Transform& At(Scene& scene, const char* name, Vector3f position, Transform* parent = nullptr)
    {
        Transform& t = scene.Add(name, parent);
        t.SetLocalPosition(position);
        return t;
    }

    void ExpectVector(const Vector3f& expected, const float4& actual, float tolerance = 1e-4f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }
    // Equal up to sign.
    void ExpectRotation(const Quaternionf& expected, const float4& actual, float tolerance = 1e-4f)
    {
        // q and -q are the same rotation. A negative dot product means that the two came out with
        // opposite signs, so one is flipped before the components are compared.
        const float sign = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(expected.x, sign * actual.x, tolerance);
        EXPECT_NEAR(expected.y, sign * actual.y, tolerance);
        EXPECT_NEAR(expected.z, sign * actual.z, tolerance);
        EXPECT_NEAR(expected.w, sign * actual.w, tolerance);
    }

    TEST(ConstraintEvaluation, TheEulerPolynomialAgreesWithTheEngineConversion)
    {
        // The set has negative angles and some beyond 180 and 360 degrees, where a polynomial that
        // does not first reduce its angle would go wrong.
        const Vector3f angles[] = {{0, 0, 0}, {90, 0, 0}, {0, 90, 0}, {0, 0, 90}, {30, -45, 60}, {170, 200, -300}, {-720.5f, 12.25f, 359}};
        for (const Vector3f& degrees : angles)
        {
            // The engine conversion takes radians and the constraint one degrees, hence the factor
            // pi / 180.
            const Quaternionf expected = EulerToQuaternion(degrees * 0.017453292f, kOrderZXY);
            const Quaternionf actual = ConstraintEulerToQuaternion(degrees);
            ExpectRotation(expected, float4(actual.x, actual.y, actual.z, actual.w), 1e-5f);
        }
    }

    TEST(ConstraintEvaluation, QuaternionFromToTakesTheShortestTurn)
    {
        struct Case
        {
            Vector3f from, to;
            Quaternionf expected;
        };
        // A quarter turn about z, two half turns and no turn. Opposite vectors have a cross
        // product of zero and so no axis of their own; the table pins the axis to z. Lengths 2 and
        // 5 in the last case must not matter.
        const Case cases[] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, kHalf, kHalf}},
                              {{1, 0, 0}, {-1, 0, 0}, {0, 0, -1, 0}},
                              {{0, 1, 0}, {0, -1, 0}, {0, 0, 1, 0}},
                              {{0, 0, 2}, {0, 0, 5}, {0, 0, 0, 1}}};
        for (const Case& test : cases)
        {
            const Quaternionf q = QuaternionFromTo(test.from, test.to);
            // Signs count here, unlike in ExpectRotation: the exact quaternion is fixed, not just
            // the rotation.
            EXPECT_NEAR(test.expected.x, q.x, 1e-4f);
            EXPECT_NEAR(test.expected.y, q.y, 1e-4f);
            EXPECT_NEAR(test.expected.z, q.z, 1e-4f);
            EXPECT_NEAR(test.expected.w, q.w, 1e-4f);
        }
    }

    TEST(ConstraintEvaluation, PositionsBlendSourcesByNormalisedWeightsButOneSourceKeepsItsWeight)
    {
        Workers workers;
        Scene scene;
        Transform& target = scene.Add("Target", nullptr);
        Transform& a = At(scene, "A", Vector3f(4, 0, 0));
        Transform& b = At(scene, "B", Vector3f(0, 8, 0));
        struct Case
        {
            float wa, wb;
            bool useB;
            float weight;
            uint32_t axes;
            Vector3f expected;
        };
        // Weights 1 and 3 become 0.25 and 0.75: 4 * 0.25 = 1 and 8 * 0.75 = 6. A lone source of
        // weight 0.5 is not scaled up to 1 and gives 4 * 0.5 = 2. Weights that sum to 0 leave
        // nothing to divide by, and the rest position comes back whole in spite of the constraint
        // weight of 0.5 and the single axis bit.
        const Case cases[] = {
            {1, 3, true, 1, 7, Vector3f(1, 6, 0)},
            {0.5f, 0, false, 1, 7, Vector3f(2, 0, 0)},
            {0, 0, true, 0.5f, 1, Vector3f(5, 5, 5)},  // the rest value on all axes
        };
        for (const Case& test : cases)
        {
            Double<PositionConstraint> constraint;
            constraint.target = &target.GetGameObject();
            constraint.weight = test.weight;
            constraint.rest = Vector3f(5, 5, 5);
            constraint.axisBits = test.axes;
            constraint.AddSource(a, test.wa);
            if (test.useB)
                constraint.AddSource(b, test.wb);
            const Evaluated out = EvaluateConstraint(ConstraintJobData::FromPositionConstraint(constraint));
            EXPECT_EQ(uint32_t(kConstraintPosition), out.flags);
            ExpectVector(test.expected, out.result.position);
        }
    }

    TEST(ConstraintEvaluation, RecordsTakeModesOffsetsAndOnlyTheSourcesThatResolve)
    {
        Scene scene;
        Transform& target = scene.Add("Target", nullptr);
        Transform& a = scene.Add("A", nullptr);
        Double<PositionConstraint> constraint;
        constraint.target = &target.GetGameObject();
        constraint.rest = Vector3f(1, 2, 3);
        constraint.offset = Vector3f(4, 5, 6);
        // 0xFA is binary 11111010. The record keeps the lowest three bits, 010 = 2, which is the y
        // axis alone.
        constraint.axisBits = 0xFA;
        constraint.weight = std::numeric_limits<float>::quiet_NaN();
        // This ID belongs to no transform in the scene. Its weight must be dropped with it, so
        // that the source and weight lists stay aligned and 7 lands at index 0.
        constraint.sources.push_back(ConstraintSource{987654, 0.25f});
        constraint.AddSource(a, 7.0f);
        struct Case
        {
            int32_t mode;
            bool applies;
            float weight;
            Vector3f rest, offset;
            uint32_t axes;
        };
        // Mode 0 keeps the rest position; offset and axis bits count there only if stored offsets
        // apply, otherwise they become zero and 7. Modes 2 and 3 use all axes and a zero rest
        // position. Mode 2 also clears the offset and forces weight 1, even over a weight that is
        // not a number, while mode 3 keeps the offset although applies is false.
        const Case cases[] = {{0, true, 0.0f, {1, 2, 3}, {4, 5, 6}, 2},
                              {0, false, 0.0f, {1, 2, 3}, {0, 0, 0}, 7},
                              {2, true, 1.0f, {0, 0, 0}, {0, 0, 0}, 7},
                              {3, false, 0.0f, {0, 0, 0}, {4, 5, 6}, 7}};
        for (const Case& test : cases)
        {
            SCOPED_TRACE(test.mode);
            constraint.mode = test.mode;
            constraint.applies = test.applies;
            const ConstraintJobData data = ConstraintJobData::FromPositionConstraint(constraint);
            EXPECT_EQ(test.weight, data.weight) << "a weight that is not a number gives 0";
            EXPECT_EQ(test.rest, data.restPosition);
            EXPECT_EQ(test.offset, data.positionOffset);
            EXPECT_EQ(test.axes, data.positionAxes);
            ASSERT_EQ(1u, data.sources.size()) << "the unresolved source is dropped";
            EXPECT_EQ(7.0f, data.sourceWeights[0]) << "weights are taken as stored";
            EXPECT_EQ(target.GetTransformAccess(), data.target);
        }
        constraint.weight = 3.0f;
        constraint.mode = 0;
        EXPECT_EQ(1.0f, ConstraintJobData::FromPositionConstraint(constraint).weight) << "clamped";
    }

    TEST(ConstraintEvaluation, RotationsFollowTheFirstSourceBlendAndKeepUnmaskedAngles)
    {
        Workers workers;
        Scene scene;
        Transform& target = scene.Add("Target", nullptr);
        target.SetLocalRotation(EulerToQuaternion(Vector3f(0, 0.5f, 0)));
        Transform& source = scene.Add("Source", nullptr);
        source.SetLocalRotation(EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f)));
        Double<RotationConstraint> constraint;
        constraint.target = &target.GetGameObject();
        // A lone rotation source ignores its weight: 0.3 still gives the full rotation, whereas a
        // lone position source at 0.5 is halved.
        constraint.AddSource(source, 0.3f);
        const Evaluated one = EvaluateConstraint(ConstraintJobData::FromRotationConstraint(constraint));
        EXPECT_EQ(uint32_t(kConstraintRotation), one.flags);
        ExpectRotation(EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f)), one.result.rotation);

        // Bits 1 and 4 are x and z, so y keeps the target's own angle of 0.5.
        constraint.axisBits = 5;
        const Evaluated masked = EvaluateConstraint(ConstraintJobData::FromRotationConstraint(constraint));
        ExpectRotation(EulerToQuaternion(Vector3f(0.3f, 0.5f, 0.1f)), masked.result.rotation);

        // A source under a mirrored parent: y and z of its rotation flip before the parent turns it.
        Transform& mirror = scene.Add("Mirror", nullptr);
        // Mirroring x reverses a turn about y, so the child's y goes from kHalf to -kHalf.
        mirror.SetLocalScale(Vector3f(-1, 1, 1));
        Transform& child = scene.Add("Child", &mirror);
        child.SetLocalRotation(Quaternionf(0, kHalf, 0, kHalf));
        Double<RotationConstraint> mirrored;
        mirrored.target = &target.GetGameObject();
        mirrored.AddSource(child, 1.0f);
        ExpectRotation(Quaternionf(0, -kHalf, 0, kHalf), EvaluateConstraint(ConstraintJobData::FromRotationConstraint(mirrored)).result.rotation);
    }

    TEST(ConstraintEvaluation, ScalesBlendGeometricallyWithSignsAndOffsets)
    {
        Workers workers;
        Scene scene;
        Transform& target = scene.Add("Target", nullptr);
        Transform& flipped = scene.Add("Flipped", nullptr);
        flipped.SetLocalScale(Vector3f(-2, 1, 1));
        Transform& unit = scene.Add("Unit", nullptr);
        struct Case
        {
            int sources;
            bool useFlipped;
            Vector3f offset;
            Vector3f expected;
        };
        // Each source brings the offset's sign with it and the signs multiply: with -1 in x, one
        // source gives -1, two give 1 and three give -1. A transform listed several times counts
        // as often.
        const Case cases[] = {{1, true, {1, 1, 1}, {-2, 1, 1}}, {2, false, {-1, 1, 1}, {1, 1, 1}}, {1, false, {-1, 1, 1}, {-1, 1, 1}}, {3, false, {-1, 1, 1}, {-1, 1, 1}}};
        for (const Case& test : cases)
        {
            SCOPED_TRACE(test.sources);
            Double<ScaleConstraint> constraint;
            constraint.target = &target.GetGameObject();
            constraint.offset = test.offset;
            for (int i = 0; i < test.sources; ++i)
                constraint.AddSource(test.useFlipped ? flipped : unit, 1.0f);
            const Evaluated out = EvaluateConstraint(ConstraintJobData::FromScaleConstraint(constraint));
            EXPECT_EQ(uint32_t(kConstraintScale), out.flags);
            ExpectVector(test.expected, out.result.scale, 0.02f);
        }
        Transform& flat = scene.Add("Flat", nullptr);
        // With a parent scale of 0 in x, bringing a world scale into local space would divide by
        // zero; the result must be 0 and not infinite.
        flat.SetLocalScale(Vector3f(0, 1, 1));
        Transform& below = scene.Add("Below", &flat);
        Double<ScaleConstraint> constraint;
        constraint.target = &below.GetGameObject();
        constraint.AddSource(unit, 1.0f);
        EXPECT_EQ(0.0f, EvaluateConstraint(ConstraintJobData::FromScaleConstraint(constraint)).result.scale.x) << "a zero parent scale gives 0";
    }

    TEST(ConstraintEvaluation, AnUnknownKindLeavesItsResultAlone)
    {
        Workers workers;
        Scene scene;
        Transform& target = scene.Add("Target", nullptr);
        Transform& source = scene.Add("Source", nullptr);
        Double<PositionConstraint> constraint;
        constraint.target = &target.GetGameObject();
        constraint.AddSource(source, 1.0f);
        ConstraintJobData data = ConstraintJobData::FromPositionConstraint(constraint);
        // The evaluator has no case for kind 5. The flags stay 0, which tells a caller that
        // nothing was computed, and the rotation keeps its initial identity.
        data.kind = 5;
        const Evaluated out = EvaluateConstraint(std::move(data));
        EXPECT_EQ(0u, out.flags);
        EXPECT_EQ(1.0f, out.result.rotation.w);
    }

    TEST(ConstraintEvaluation, ParentConstraintsHangTheTargetBelowTheSources)
    {
        Workers workers;
        Scene scene;
        Transform& target = scene.Add("Target", nullptr);
        Transform& a = At(scene, "A", Vector3f(10, 0, 0));
        a.SetLocalRotation(Quaternionf(0, kHalf, 0, kHalf));
        Transform& b = At(scene, "B", Vector3f(0, 0, 0));
        Double<ParentConstraint> constraint;
        constraint.target = &target.GetGameObject();
        constraint.AddSource(a, 1.0f);
        // Offsets go by source index, so each AddSource here is followed by one position and one
        // rotation offset.
        constraint.positionOffsets.push_back(Vector3f(0, 0, 1));
        constraint.rotationOffsets.push_back(Vector3f(0, 0, 0));
        Evaluated out = EvaluateConstraint(ConstraintJobData::FromParentConstraint(constraint));
        EXPECT_EQ(uint32_t(kConstraintPosition | kConstraintRotation), out.flags);
        // The source's quarter turn about y carries the offset (0, 0, 1) to (1, 0, 0), and 10 + 1
        // = 11.
        ExpectVector(Vector3f(11, 0, 0), out.result.position);
        ExpectRotation(Quaternionf(0, kHalf, 0, kHalf), out.result.rotation);

        constraint.AddSource(b, 1.0f);
        constraint.positionOffsets.push_back(Vector3f(0, 2, 0));
        constraint.rotationOffsets.push_back(Vector3f(0, 0, 0));
        out = EvaluateConstraint(ConstraintJobData::FromParentConstraint(constraint));
        // The second source contributes (0, 2, 0), and its mean with (11, 0, 0) is (5.5, 1, 0).
        // The rotation lies halfway between 90 and 0 degrees, and a turn of 45 has sin 22.5 =
        // 0.3826834 in y.
        ExpectVector(Vector3f(5.5f, 1, 0), out.result.position);
        ExpectRotation(Quaternionf(0, 0.3826834f, 0, 0.9238795f), out.result.rotation);
    }

    TEST(ConstraintEvaluation, AimConstraintsPointTheAxisAndTwistTowardTheWorldUp)
    {
        Workers workers;
        Scene scene;
        Transform& target = scene.Add("Target", nullptr);
        struct Case
        {
            const char* name;
            Vector3f source, aim, up;
            int32_t mode;
            Vector3f worldUp;
            Quaternionf expected;
        };
        // For the source above, z reaches y by -90 degrees about x. The twist case already aims
        // along x, but its up axis must turn to the exact opposite; the cross product gives no
        // axis there, so the half turn is about the aim axis. A source at the target gives no
        // direction and yields the identity, as does a zero up axis in mode 0, while mode 4 still
        // applies the aim. Mode 9 ignores the world up vector (0, 0, 1) and works with y.
        const Case cases[] = {
            {"ahead", {0, 0, 10}, {0, 0, 1}, {0, 1, 0}, 0, {0, 1, 0}, {0, 0, 0, 1}},
            {"above", {0, 10, 0}, {0, 0, 1}, {0, 1, 0}, 0, {0, 1, 0}, {-kHalf, 0, 0, kHalf}},
            {"half-turn twist", {10, 0, 0}, {1, 0, 0}, {0, 0.6f, 0.8f}, 3, {0, -0.6f, -0.8f}, {1, 0, 0, 0}},
            {"at the target", {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0, {0, 1, 0}, {0, 0, 0, 1}},
            {"no up axis", {10, 0, 0}, {0, 0, 1}, {0, 0, 0}, 0, {0, 1, 0}, {0, 0, 0, 1}},
            {"no up axis, no world up", {10, 0, 0}, {0, 0, 1}, {0, 0, 0}, 4, {0, 1, 0}, {0, kHalf, 0, kHalf}},
            {"unknown mode as mode 0", {10, 0, 0}, {0, 0, 1}, {0, 1, 0}, 9, {0, 0, 1}, {0, kHalf, 0, kHalf}},
        };
        for (const Case& test : cases)
        {
            SCOPED_TRACE(test.name);
            // Adds a further transform for each case and leaves the earlier ones in the scene. The
            // shared name does no harm, since the constraint finds its source by ID.
            Transform& source = At(scene, "Source", test.source);
            Double<AimConstraint> constraint;
            constraint.target = &target.GetGameObject();
            constraint.aimAxis = test.aim;
            constraint.upAxis = test.up;
            constraint.worldUpMode = test.mode;
            constraint.worldUpVector = test.worldUp;
            constraint.AddSource(source, 1.0f);
            const Evaluated out = EvaluateConstraint(ConstraintJobData::FromAimConstraint(constraint));
            EXPECT_EQ(uint32_t(kConstraintRotation), out.flags);
            ExpectRotation(test.expected, out.result.rotation, 2e-4f);
        }
    }
}
