#pragma once
// Binding an Animator's transform hierarchy to its avatar and its controller's clip bindings, and
// writing evaluated values back. The skeleton binding names the transform of each avatar-skeleton node
// (or, without a hierarchy, the exposed children of the root matched by name); the generic bindings
// name the target of every transform and property curve with its value slot and default value.
#include <cstdint>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Misc/AnimationModuleInterface.h"

class Transform;

namespace jorvane
{
    // ---- Bound properties ----

    enum BoundBindingKind : int32_t
    {
        kUnbound = 0,
        kBoundFloat = 5,
        kBoundBool = 6,
        kBoundGameObjectActive = 7,
        kBoundObjectReference = 9,
        kBoundInt = 10,
        kBoundEnum = 11,
    };

    // The binding cache fills a BoundCurve (Runtime/Misc/AnimationModuleInterface.h) for one property
    // curve; a zeroed record is unbound. Bind types not listed above go through the record's handler.

    // The float access: types 5, 6, 7, 10 and 11 here, other types through the handler.
    float GetBoundFloatValue(const BoundCurve& bound);
    // Whether the stored value changed (types set through the game object or a handler: false).
    bool SetBoundFloatValue(const BoundCurve& bound, float value);
    // The object-reference access by instance id (the cache's SetObjectValue and GetObjectValue).
    int32_t GetBoundIntValue(const BoundCurve& bound);
    bool SetBoundIntValue(const BoundCurve& bound, int32_t value);

    // ---- What the animation runtime's binding set holds ----

    enum TransformBindingType : uint32_t
    {
        kBindPosition = 1,
        kBindRotation = 2,
        kBindScale = 3,
        kBindEulerRotation = 4,
    };

    struct TransformBinding
    {
        uint32_t path = 0;
        uint32_t attribute = 0;
    };

    // One clip of an animation set: which of its curves feeds each value slot (-1: none). Position,
    // quaternion, Euler and scale entries name the first of the part's curves; the Euler order (0 to 5)
    // and the object-reference mark are per rotation and per integer slot.
    struct AnimationSetClip
    {
        AnimationClip* clip = nullptr;
        int32_t curveCount = 0;
        int16_t* positionIndex = nullptr;
        int16_t* quaternionIndex = nullptr;
        int16_t* eulerIndex = nullptr;
        int16_t* eulerOrder = nullptr;
        int16_t* scaleIndex = nullptr;
        int16_t* floatIndex = nullptr;
        int16_t* intIndex = nullptr;
        int16_t* pptrMark = nullptr;
        // Borrowed from the clip: the objects its object-reference curves name by index.
        const dynamic_array<PPtr<Object>>* pptrCurveMapping = nullptr;
    };

    // The clips of a controller as one set of values (built by the animation runtime).
    struct AnimationSet
    {
        uint32_t clipCount = 0;
        AnimationSetClip* clips = nullptr;
        // The set's value description: the values of the constant transform bindings come last.
        ValueArrayConstant* valueArrayConstant = nullptr;
        int32_t gravityWeightIndex = -1;
        int32_t layerCount = 4;
        bool hasRootMotion = false;
    };

    struct AnimationSetBindings
    {
        uint64_t genericCount = 0;
        GenericBinding* genericBindings = nullptr;
        uint64_t discreteCount = 0;
        GenericBinding* discreteBindings = nullptr;
        uint64_t pptrCount = 0;
        GenericBinding* pptrBindings = nullptr;
        // Transform bindings from this index on are constant in every clip.
        int32_t animatedTransformCount = 0;
        uint64_t transformCount = 0;
        TransformBinding* transformBindings = nullptr;
        // 3 floats per constant binding (4 for rotations), in binding order.
        uint64_t constantValueCount = 0;
        float* constantValues = nullptr;
        AnimationSet* animationSet = nullptr;
    };

    // The floats a transform binding of the type carries: 4 for rotations, 3 for the other transform
    // types, else 1.
    inline uint32_t TransformBindingComponentCount(uint32_t type) { return type == kBindRotation ? 4 : (type >= 1 && type <= 4 ? 3 : 1); }

    // The checksum state continued with "/" (not after the initial state) and the name.
    uint32_t AppendPathHash(uint32_t state, const char* name);

    // ---- Skeleton binding ----

    struct TransformPathEntry
    {
        uint32_t id = 0;
        Transform* transform = nullptr;
        int32_t index = -1;
    };

    // Appends the root and, depth first, every descendant with its path id and its avatar node (by
    // skeleton id) or name-table position (by name id).
    void CollectTransformPaths(Transform& root, uint32_t state, dynamic_array<TransformPathEntry>& entries, const AvatarConstant* avatar, bool useSkeletonIds);

    struct ExposedTransform
    {
        Transform* transform = nullptr;
        int32_t nameIndex = -1;
        int32_t nodeIndex = -1;
    };

    struct SkeletonBinding
    {
        uint32_t nodeCount = 0;
        Transform** nodeTransforms = nullptr;
        int32_t rootObjectID = 0;
        uint32_t exposedCount = 0;
        ExposedTransform* exposedTransforms = nullptr;
        SkeletonPose* pose = nullptr;
    };

    SkeletonBinding* BindSkeletonToHierarchy(Transform& root, const AvatarConstant* avatar, memory::Allocator& allocator);
    SkeletonBinding* BindSkeletonToExposedTransforms(Transform& root, const AvatarConstant* avatar, memory::Allocator& allocator);
    void DestroySkeletonBinding(SkeletonBinding* binding, memory::Allocator& allocator);

    // ---- Generic bindings ----

    struct ValueBinding
    {
        ValueArrayConstant* constant = nullptr;
        ValueArray* values = nullptr;
        // Per avatar-skeleton node: position, rotation and scale value index, -1 when none.
        int32_t* nodeValueIndices = nullptr;
        uint32_t nodeCount = 0;
        const AnimationSet* source = nullptr;
    };

    struct AnimatorGenericBindings
    {
        uint32_t transformCount = 0;
        BoundCurve* transformBindings = nullptr;
        uint32_t floatCount = 0;
        BoundCurve* floatBindings = nullptr;
        uint32_t discreteCount = 0;
        BoundCurve* discreteBindings = nullptr;
        uint32_t pptrCount = 0;
        BoundCurve* pptrBindings = nullptr;
        uint32_t scaleFlagCount = 0;
        uint8_t* scaleFlags = nullptr;
        ValueBinding* valueBinding = nullptr;
        bool constantsSkipped = false;
        int32_t rootPositionIndex = -1;
        int32_t rootRotationIndex = -1;
        int32_t rootScaleIndex = -1;
        // The block holding the record and its arrays.
        void* block = nullptr;
    };

    AnimatorGenericBindings* BuildGenericBindings(const AnimationSetBindings& set, Transform& root, const AvatarConstant* avatar, bool allowConstantTrimming,
                                                  memory::Allocator& allocator);
    AnimatorGenericBindings* BuildExposedGenericBindings(const AnimationSetBindings& set, Transform& root, const AvatarConstant* avatar,
                                                         const SkeletonBinding& skeleton, bool allowConstantTrimming, memory::Allocator& allocator);
    void DestroyGenericBindings(AnimatorGenericBindings* bindings, memory::Allocator& allocator);

    // ---- Write-back ----

    void WriteFloatBindings(const AnimatorGenericBindings& bindings, const ValueArray& values);
    void WriteDiscreteBindings(const AnimatorGenericBindings& bindings, const ValueArray& values);
    void WritePPtrBindings(const AnimatorGenericBindings& bindings, const ValueArray& values);
    void WriteSkeletonPose(const SkeletonBinding& skeleton, const SkeletonPose& pose, uint32_t firstNode, uint64_t extraMask);
    void WriteTransformBindings(const AnimatorGenericBindings& bindings, const ValueArray& values, const Transform* excluded, uint64_t extraMask);
    bool HasRootTransformBindings(const AnimatorGenericBindings& bindings, bool applyRootMotion);
    void WriteRootTransform(const AnimatorGenericBindings& bindings, const ValueArray& values, Transform& root, bool applyRootMotion, bool animatePhysics);
    // The root's scale binding, then the root-motion position and (normalised) rotation.
    void WriteRootMotion(const AnimatorGenericBindings& bindings, const ValueArray& values, const float3& rootPosition, const float4& rootRotation,
                         Transform& root, uint64_t extraMask);
}
