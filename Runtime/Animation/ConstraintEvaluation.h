#pragma once
// Animation constraints: each drives some channels of one target transform from a weighted list of
// source transforms (position, rotation, scale, parent: position and rotation as if hung below the
// sources, aim: an axis pointing at the sources), blended with a rest value by its weight, with
// offsets and axis restrictions. A record is built per constraint on the main thread; a batch of
// records is evaluated on the job workers into results the caller copies into the targets.
#include <cstdint>

#include "Runtime/Animation/MathTypes.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;

namespace jorvane
{
    enum ConstraintKind : int32_t
    {
        kPositionConstraintKind = 1,
        kRotationConstraintKind = 2,
        kScaleConstraintKind = 3,
        kParentConstraintKind = 4,
        kAimConstraintKind = 6,
    };

    enum ConstraintResultFlags : uint32_t
    {
        kConstraintPosition = 1,
        kConstraintRotation = 2,
        kConstraintScale = 4,
    };

    enum WorldUpMode : int32_t
    {
        kWorldUpSceneUp = 0,
        kWorldUpObjectUp = 1,
        kWorldUpObjectRotationUp = 2,
        kWorldUpVector = 3,
        kWorldUpNone = 4,
    };

    struct ConstraintSource
    {
        int32_t sourceTransform = 0;  // instance id of a Transform
        float weight = 1.0f;
    };

    // What the evaluation asks of a constraint component; the components themselves live with the
    // animation runtime. Each reaches the game object whose transform it constrains.
    class ConstraintComponent
    {
    public:
        virtual ~ConstraintComponent() = default;
        virtual float GetWeight() const = 0;
        virtual bool IsActive() const = 0;
        virtual bool AppliesStoredOffsets() const = 0;
        virtual const dynamic_array<ConstraintSource>& GetSources() const = 0;
        // 0 normal; 2 full weight; 3 offsets without rest values or axis restrictions.
        virtual int32_t GetEvaluationMode() const = 0;
        virtual GameObject* GetConstrainedGameObject() const = 0;
    };

    // Position, rotation (Euler degrees) and scale constraints: a rest value, an offset, axis bits.
    class AxisConstraint : public ConstraintComponent
    {
    public:
        Vector3f rest = Vector3f(0, 0, 0);
        Vector3f offset = Vector3f(0, 0, 0);
        uint32_t axisBits = 7;
        uint32_t GetAxes() const { return axisBits & 7; }
    };
    class PositionConstraint : public AxisConstraint {};
    class RotationConstraint : public AxisConstraint {};
    class ScaleConstraint : public AxisConstraint
    {
    public:
        ScaleConstraint()
        {
            rest = Vector3f(1, 1, 1);
            offset = Vector3f(1, 1, 1);
        }
    };

    class ParentConstraint : public ConstraintComponent
    {
    public:
        Vector3f restPosition = Vector3f(0, 0, 0);
        Vector3f restRotation = Vector3f(0, 0, 0);
        // One per entry of the source list.
        dynamic_array<Vector3f> positionOffsets{kMemDynamicArray};
        dynamic_array<Vector3f> rotationOffsets{kMemDynamicArray};
        uint32_t axisBits = 63;
        uint32_t GetPositionAxes() const { return axisBits & 7; }
        uint32_t GetRotationAxes() const { return (axisBits >> 3) & 7; }
    };

    class AimConstraint : public ConstraintComponent
    {
    public:
        Vector3f restRotation = Vector3f(0, 0, 0);
        Vector3f rotationOffset = Vector3f(0, 0, 0);
        Vector3f aimAxis = Vector3f(0, 0, 1);
        Vector3f upAxis = Vector3f(0, 1, 0);
        Vector3f worldUpVector = Vector3f(0, 1, 0);
        int32_t worldUpObject = 0;  // instance id of a Transform
        int32_t worldUpMode = kWorldUpSceneUp;
        uint32_t axisBits = 7;
        uint32_t GetRotationAxes() const { return axisBits & 7; }
    };

    struct ConstraintJobData
    {
        int32_t kind = 0;
        Vector3f restPosition = Vector3f(0, 0, 0);
        Vector3f restRotation = Vector3f(0, 0, 0);
        Vector3f restScale = Vector3f(1, 1, 1);
        Vector3f positionOffset = Vector3f(0, 0, 0);
        Vector3f rotationOffset = Vector3f(0, 0, 0);
        Vector3f scaleOffset = Vector3f(1, 1, 1);
        float weight = 0.0f;
        uint32_t positionAxes = 7;
        uint32_t rotationAxes = 7;
        uint32_t scaleAxes = 7;
        float4 aimAxis;
        float4 upAxis;
        float4 worldUpVector;
        TransformAccess worldUpObject = TransformAccess::Null();
        int32_t worldUpMode = 0;
        dynamic_array<TransformAccess> sources{kMemDynamicArray};
        dynamic_array<float> sourceWeights{kMemDynamicArray};
        dynamic_array<Vector3f> sourcePositionOffsets{kMemDynamicArray};
        dynamic_array<Vector3f> sourceRotationOffsets{kMemDynamicArray};
        TransformAccess target = TransformAccess::Null();

        // Main thread only: sources resolve and hierarchies are waited for.
        static ConstraintJobData FromPositionConstraint(const PositionConstraint& constraint);
        static ConstraintJobData FromRotationConstraint(const RotationConstraint& constraint);
        static ConstraintJobData FromScaleConstraint(const ScaleConstraint& constraint);
        static ConstraintJobData FromParentConstraint(const ParentConstraint& constraint);
        static ConstraintJobData FromAimConstraint(const AimConstraint& constraint);
    };

    struct ConstraintResult
    {
        float4 position;
        float4 rotation = float4(0, 0, 0, 1);
        float4 scale = float4(1, 1, 1, 0);
    };

    struct ConstraintJobBatch
    {
        JobRange ranges[kMaxJobRanges];
        int rangeCount = 0;
        dynamic_array<ConstraintJobData> data{kMemDynamicArray};
        dynamic_array<ConstraintResult> results{kMemDynamicArray};
        dynamic_array<uint32_t> flags{kMemDynamicArray};
    };

    // Evaluates the constraints of one range of the batch (a job-for-each function).
    void EvaluateConstraintsJob(void* batch, unsigned rangeIndex);
    // Sets the results and flags to their initial values, cuts the batch into ranges (at least one
    // constraint each), runs the job over them on the workers and waits for it.
    void RunConstraintBatch(ConstraintJobBatch& batch);

    // ---- Shared geometry ----

    // The quaternion of Euler angles (degrees unless inRadians): qY(y) qX(x) qZ(z).
    Quaternionf ConstraintEulerToQuaternion(const Vector3f& euler, bool inRadians = false);
    // The shortest turn of the direction of from onto the direction of to.
    Quaternionf QuaternionFromTo(const Vector3f& from, const Vector3f& to);
}
