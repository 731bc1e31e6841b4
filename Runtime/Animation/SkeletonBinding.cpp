/*
 * Connects animation curves and avatar skeletons to live transforms and object properties, and
 * writes evaluated values back to them. Building a binding hashes the path of each transform under
 * a root, matches the hashes with skeleton node ids and curve paths, and stores the matches in
 * records from the caller's allocator, with a value array that starts from current or avatar pose
 * values. The write functions then walk those records in binding order. The value slot of a
 * transform binding is not stored but counted again per kind, so the builders and writers must
 * count alike. Each record registers its own address as callback data on its targets, so it must
 * stay in place until its destroy function runs with the same allocator.
 */
#include "Runtime/Animation/SkeletonBinding.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/CRC32.h"

namespace jorvane
{
    // ---- Bound properties ----

    float GetBoundFloatValue(const BoundCurve& bound)
    {
        // The typed cases read through targetAddress without a check, so a bound that carries such
        // a type needs a valid address. Types not listed here belong to the custom binding and
        // read as 0 when the binding or its target is missing.
        switch (bound.bindType)
        {
            case kBoundFloat: return *static_cast<const float*>(bound.targetAddress);
            case kBoundBool: return *static_cast<const uint8_t*>(bound.targetAddress) != 0 ? 1.0f : 0.0f;
            case kBoundGameObjectActive:
            {
                // A target that is gone or is not a GameObject reads as inactive, 0.
                const GameObject* object = dynamic_engine_cast<GameObject>(bound.targetObject);
                return object != nullptr && object->IsActive() ? 1.0f : 0.0f;
            }
            // Ints convert to float exactly up to 16777216 in magnitude; past that, neighbouring
            // values can merge, so 16777217 reads as 16777216.
            case kBoundInt:
            case kBoundEnum: return float(*static_cast<const int32_t*>(bound.targetAddress));
            case kUnbound: return 0.0f;
            default: return bound.customBinding != nullptr && bound.targetObject != nullptr ? bound.customBinding->GetFloatValue(bound) : 0.0f;
        }
    }

    // The result tells WriteProperties whether the target needs its AwakeAfterLoad call. It is
    // true only when a stored bool, float or int really changed; the active state and custom
    // bindings return false even after they were set, so they cause no such call.
    bool SetBoundFloatValue(const BoundCurve& bound, float value)
    {
        switch (bound.bindType)
        {
            case kBoundBool:
            {
                uint8_t& stored = *static_cast<uint8_t*>(bound.targetAddress);
                // Anything further than 0.001 from zero is true, whatever its sign: 0.0005 gives
                // 0, and 0.5 and -1 both give 1. NaN fails the comparison and gives 0.
                const uint8_t next = std::fabs(value) > 0.001f ? 1 : 0;
                const bool changed = stored != next;
                stored = next;
                return changed;
            }
            case kBoundFloat:
            {
                float& stored = *static_cast<float*>(bound.targetAddress);
                // The comparison is exact, with no tolerance, so the smallest difference counts as
                // a change.
                const bool changed = stored != value;
                stored = value;
                return changed;
            }
            case kBoundInt:
            case kBoundEnum:
            {
                int32_t& stored = *static_cast<int32_t*>(bound.targetAddress);
                // Rounded half up; NaN gives 0 and values past the int range its ends, so no
                // conversion is undefined.
                const float rounded = std::floor(value + 0.5f);
                // For example 2.5 becomes floor(3.0) = 3 and -2.5 becomes floor(-2.0) = -2. The
                // upper test uses 2147483648 because INT32_MAX has no exact float; the largest
                // float below that bound, 2147483520, still converts.
                const int32_t next = std::isnan(rounded) ? 0
                                     : rounded >= 2147483648.0f ? INT32_MAX
                                     : rounded < -2147483648.0f ? INT32_MIN
                                                                  : int32_t(rounded);
                const bool changed = stored != next;
                stored = next;
                return changed;
            }
            case kBoundGameObjectActive:
                if (GameObject* object = dynamic_engine_cast<GameObject>(bound.targetObject))
                    object->SetActive(std::fabs(value) > 0.001f);
                return false;
            case kUnbound: return false;
            default:
                if (bound.customBinding != nullptr && bound.targetObject != nullptr)
                    bound.customBinding->SetFloatValue(bound, value);
                return false;
        }
    }

    // The int pair serves the pptr bindings; discrete bindings go through the float pair instead,
    // although their values also live in the int array.
    int32_t GetBoundIntValue(const BoundCurve& bound) { return GetObjectValue(bound); }

    bool SetBoundIntValue(const BoundCurve& bound, int32_t value) { return SetObjectValue(bound, value); }

    // Takes and returns the unfinished CRC state, so a parent's state can be extended for each
    // child; CRCDone turns it into an id. The separator goes in only once something was fed: from
    // CRCBegin, "Hips" hashes as "Hips", and "Spine" below it as "Hips/Spine".
    uint32_t AppendPathHash(uint32_t state, const char* name)
    {
        if (state != CRCBegin())
            state = CRCFeed(state, "/", 1);
        return CRCFeed(state, name, std::strlen(name));
    }

    // ---- Paths ----

    void CollectTransformPaths(Transform& root, uint32_t state, dynamic_array<TransformPathEntry>& entries, const AvatarConstant* avatar, bool useSkeletonIds)
    {
        // Adds one entry for this transform and then recurses into its children. `state` must
        // already cover the path of `root` itself; the builders pass CRCBegin, so the top
        // transform has an empty path and its name takes no part in any hash.
        TransformPathEntry entry;
        entry.id = CRCDone(state);
        entry.transform = &root;
        // The flag chooses what entry.index counts: nodes of the avatar skeleton when true,
        // positions in the avatar's name id table when false. Code that reads the entries must
        // know which of the two it asked for.
        if (useSkeletonIds)
            entry.index = avatar != nullptr && avatar->m_AvatarSkeleton.Get() != nullptr ? FindNodeById(*avatar->m_AvatarSkeleton, entry.id) : -1;
        else if (avatar != nullptr)
        {
            for (uint32_t i = 0; i < avatar->m_SkeletonNameIDCount; ++i)
                if (avatar->m_SkeletonNameIDArray[i] == entry.id)
                {
                    entry.index = int32_t(i);
                    break;
                }
        }
        // The entry is stored before the children are visited, so parents precede their
        // descendants and siblings keep their order. The searches that take the first match depend
        // on this when two transforms share a path.
        entries.push_back(entry);
        for (size_t i = 0; i < root.GetChildCount(); ++i)
        {
            Transform& child = root.GetChild(i);
            // The state is passed by value, so what one child adds never reaches its siblings.
            CollectTransformPaths(child, AppendPathHash(state, child.GetName()), entries, avatar, useSkeletonIds);
        }
    }

    namespace
    {
        // Null means either a count of 0 or a refused allocation, so callers that must tell them
        // apart check the count. The records are released with Deallocate alone and no destructor
        // runs, so T must not own anything.
        template<class T>
        T* NewRecordArray(memory::Allocator& allocator, size_t count, size_t alignment = alignof(T))
        {
            if (count == 0)
                return nullptr;
            T* typed = static_cast<T*>(allocator.Allocate(uint64_t(count) * sizeof(T), alignment < 16 ? alignment : 16));
            if (typed != nullptr)
                for (size_t i = 0; i < count; ++i)
                    new (typed + i) T();
            return typed;
        }

        // Treats a missing avatar, a missing skeleton and a skeleton without nodes alike, so
        // callers have one null test and can rely on node 0 existing.
        const Skeleton* AvatarSkeleton(const AvatarConstant* avatar)
        {
            return avatar != nullptr && avatar->m_AvatarSkeleton.Get() != nullptr && avatar->m_AvatarSkeleton->m_Count != 0 ? avatar->m_AvatarSkeleton.Get() : nullptr;
        }

        // Whether the avatar node belongs to the human skeleton of a human avatar.
        bool IsHumanNode(const AvatarConstant* avatar, int32_t node)
        {
            return avatar != nullptr && avatar->IsHuman() && node >= 0 && uint32_t(node) < avatar->m_HumanSkeletonReverseIndexCount &&
                   avatar->m_HumanSkeletonReverseIndexArray[node] != -1;
        }

        // userData is the SkeletonBinding given to Watch. Both arrays are searched to the end
        // because a transform may appear more than once; the slots become null rather than being
        // removed, so node and exposed indices keep their meaning.
        void OnSkeletonTargetEvent(void* userData, Object* object, int eventCode)
        {
            if (eventCode != kObjectEventWillDestroy)
                return;
            SkeletonBinding& binding = *static_cast<SkeletonBinding*>(userData);
            for (uint32_t i = 0; i < binding.nodeCount; ++i)
                if (binding.nodeTransforms[i] == object)
                    binding.nodeTransforms[i] = nullptr;
            for (uint32_t i = 0; i < binding.exposedCount; ++i)
                if (binding.exposedTransforms[i].transform == object)
                    binding.exposedTransforms[i].transform = nullptr;
        }

        void OnGenericTargetEvent(void* userData, Object* object, int eventCode)
        {
            if (eventCode != kObjectEventWillDestroy)
                return;
            AnimatorGenericBindings& bindings = *static_cast<AnimatorGenericBindings*>(userData);
            // One object can be the target of several bindings in different arrays, so all four
            // are searched in full. The whole bound is replaced, not just targetObject, because
            // targetAddress could otherwise still be read after the object is gone.
            const std::pair<BoundCurve*, uint32_t> arrays[] = {{bindings.transformBindings, bindings.transformCount},
                                                                 {bindings.floatBindings, bindings.floatCount},
                                                                 {bindings.discreteBindings, bindings.discreteCount},
                                                                 {bindings.pptrBindings, bindings.pptrCount}};
            for (const auto& [array, count] : arrays)
                for (uint32_t i = 0; i < count; ++i)
                    if (array[i].targetObject == object)
                        array[i] = BoundCurve();
        }

        // An object is registered once per callback and record, however many bindings point at it.
        // Without the check a transform with position, rotation and scale curves would be
        // registered three times and each event would scan the record three times.
        void Watch(Object* object, ObjectEventCallback callback, void* record)
        {
            if (object != nullptr && !Object::HasEventCallback(object, callback, record))
                (void)Object::AddEventCallback(object, callback, record);
        }

        // The destroy functions call this per entry, so targets that were cleared to null by an
        // event have to be skipped here.
        void Unwatch(Object* object, ObjectEventCallback callback, void* record)
        {
            if (object != nullptr)
                Object::RemoveEventCallback(object, callback, record);
        }

        // Gives the setters a unit quaternion: (0, 0, 0, 2) has a squared length of 4, is scaled
        // by 0.5 and becomes (0, 0, 0, 1).
        Quaternionf Normalised(const float4& q)
        {
            const float length2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
            // Written as a negated greater-than so that NaN, which fails every comparison, also
            // ends in the identity, together with zero and nearly zero lengths.
            if (!(length2 > 1e-30f))
                return Quaternionf(0, 0, 0, 1);
            const float inverse = 1.0f / std::sqrt(length2);
            return Quaternionf(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
        }

        Vector3f ToVector(const float3& v) { return Vector3f(v.x, v.y, v.z); }
    }

    // ---- Skeleton binding ----

    SkeletonBinding* BindSkeletonToHierarchy(Transform& root, const AvatarConstant* avatar, memory::Allocator& allocator)
    {
        // Binds avatar skeleton nodes to the transforms found under the root. The result is null
        // only when the record itself cannot be allocated; without an avatar skeleton, or when an
        // array is refused, a partly filled record comes back, which DestroySkeletonBinding can
        // still release.
        dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
        CollectTransformPaths(root, CRCBegin(), entries, avatar, true);
        SkeletonBinding* binding = NewRecordArray<SkeletonBinding>(allocator, 1, 8);
        if (binding == nullptr)
            return nullptr;
        binding->rootObjectID = root.GetGameObjectPtr() != nullptr ? root.GetGameObjectInstanceID() : 0;
        const Skeleton* skeleton = AvatarSkeleton(avatar);
        if (skeleton == nullptr)
            return binding;
        const uint32_t nodes = skeleton->m_Count;
        binding->nodeTransforms = NewRecordArray<Transform*>(allocator, nodes, 8);
        // The pose covers every skeleton node, including those that get no transform; these keep
        // the identity xform.
        binding->pose = NewSkeletonPose(nodes, allocator);
        // nodeCount is set only after both arrays exist, so loops bounded by it never index a null
        // array. Whichever array did succeed stays in the record and is freed with it.
        if (binding->nodeTransforms == nullptr || binding->pose == nullptr)
            return binding;
        binding->nodeCount = nodes;
        // Only the nodes the human skeleton needs, with the ancestors of its root, take transforms.
        dynamic_array<uint8_t> required(kMemTempAlloc);
        required.resize(nodes);
        std::memset(required.data(), 0, nodes);
        if (avatar->m_HumanSkeletonIndexCount != 0)
        {
            // Entry 0 of the human index array is taken as the root of the human skeleton, and its
            // parents are followed up to the skeleton root. With parents 3 -> 1 -> 0 -> -1, nodes
            // 3, 1 and 0 are marked. The range test also ends the walk on an index outside the
            // skeleton.
            for (int32_t node = avatar->m_HumanSkeletonIndexArray[0]; node >= 0 && uint32_t(node) < nodes; node = skeleton->m_Node[node].m_ParentId)
                required[node] = 1;
            for (uint32_t i = 0; i < avatar->m_HumanSkeletonIndexCount; ++i)
            {
                // Human bones that have no avatar node carry a negative index and are passed over.
                const int32_t node = avatar->m_HumanSkeletonIndexArray[i];
                if (node >= 0 && uint32_t(node) < nodes)
                    required[node] = 1;
            }
        }
        // When several transforms hash to the same node, the first one in hierarchy order keeps
        // it.
        for (const TransformPathEntry& entry : entries)
            if (entry.index >= 0 && required[entry.index] && binding->nodeTransforms[entry.index] == nullptr)
                binding->nodeTransforms[entry.index] = entry.transform;
        for (uint32_t i = 0; i < nodes; ++i)
        {
            Transform* transform = binding->nodeTransforms[i];
            if (transform == nullptr)
                continue;
            // The starting pose takes position and rotation from the live transforms; the scale
            // stays at the identity set by NewSkeletonPose.
            const Vector3f p = transform->GetLocalPosition();
            const Quaternionf q = transform->GetLocalRotation();
            binding->pose->m_X[i].t = float3(p.x, p.y, p.z);
            binding->pose->m_X[i].q = float4(q.x, q.y, q.z, q.w);
            Watch(transform, &OnSkeletonTargetEvent, binding);
        }
        return binding;
    }

    // Binds only direct children of the root, for a hierarchy whose bones are mostly not present
    // as transforms. As in BindSkeletonToHierarchy, null means the record could not be allocated,
    // and a failed array leaves a record without exposed transforms.
    SkeletonBinding* BindSkeletonToExposedTransforms(Transform& root, const AvatarConstant* avatar, memory::Allocator& allocator)
    {
        dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
        CollectTransformPaths(root, CRCBegin(), entries, avatar, false);
        SkeletonBinding* binding = NewRecordArray<SkeletonBinding>(allocator, 1, 8);
        if (binding == nullptr)
            return nullptr;
        const Skeleton* skeleton = AvatarSkeleton(avatar);
        dynamic_array<ExposedTransform> kept(kMemTempAlloc);
        for (const TransformPathEntry& entry : entries)
        {
            // Deeper transforms are skipped, and so is the root's own entry, since the root is not
            // its own parent.
            if (entry.transform->GetParent() != &root)
                continue;
            ExposedTransform exposed;
            exposed.transform = entry.transform;
            // Both indices start from the transform's own path, and only nodeIndex can be replaced
            // by the root bone below. A child with name index 7 whose root bone resolves to node
            // 12 ends with nameIndex 7 and nodeIndex 12.
            exposed.nameIndex = entry.index;
            exposed.nodeIndex = entry.index;
            // The service is optional; when it is not set, the path match alone decides.
            uint32_t (*rootBone)(GameObject&) = GetAnimationServices().rootBoneNameHash;
            GameObject* object = entry.transform->GetGameObjectPtr();
            if (rootBone != nullptr && object != nullptr && skeleton != nullptr)
            {
                // A hash of 0 stands for no root bone and must not be looked up, because it could
                // match a node whose id is 0.
                const uint32_t hash = rootBone(*object);
                const int32_t node = hash != 0 ? FindNodeById(*skeleton, hash) : -1;
                if (node != -1)
                    exposed.nodeIndex = node;
            }
            // A child without a path match is still kept when its root bone was found, so
            // nameIndex can be -1 in a kept record and readers have to test it.
            if (exposed.nodeIndex != -1)
                kept.push_back(exposed);
        }
        // The array is also null when nothing was kept, in which case the record is returned
        // without exposed transforms.
        binding->exposedTransforms = NewRecordArray<ExposedTransform>(allocator, kept.size(), 8);
        if (binding->exposedTransforms == nullptr)
            return binding;
        binding->exposedCount = uint32_t(kept.size());
        for (size_t i = 0; i < kept.size(); ++i)
        {
            binding->exposedTransforms[i] = kept[i];
            Watch(kept[i].transform, &OnSkeletonTargetEvent, binding);
        }
        return binding;
    }

    // Also accepts the partly filled records that the bind functions return after a failed
    // allocation. The callbacks have to be removed before anything is freed, since they hold the
    // address of the record and read its arrays.
    void DestroySkeletonBinding(SkeletonBinding* binding, memory::Allocator& allocator)
    {
        if (binding == nullptr)
            return;
        for (uint32_t i = 0; i < binding->nodeCount; ++i)
            Unwatch(binding->nodeTransforms[i], &OnSkeletonTargetEvent, binding);
        for (uint32_t i = 0; i < binding->exposedCount; ++i)
            Unwatch(binding->exposedTransforms[i].transform, &OnSkeletonTargetEvent, binding);
        if (binding->pose != nullptr)
        {
            // The address of the xform array is read out of the pose, so the array has to be freed
            // before the pose.
            allocator.Deallocate(binding->pose->m_X.Get());
            allocator.Deallocate(binding->pose);
        }
        allocator.Deallocate(binding->nodeTransforms);
        allocator.Deallocate(binding->exposedTransforms);
        allocator.Deallocate(binding);
    }

    // ---- Generic bindings ----

    namespace
    {
        // A linear search that returns the first match. Since the entries are in hierarchy order,
        // of two siblings with the same name the earlier one receives the curves.
        int32_t FirstEntryWithId(const dynamic_array<TransformPathEntry>& entries, uint32_t id)
        {
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].id == id)
                    return int32_t(i);
            return -1;
        }

        // Position, rotation (quaternion and Euler) and scale bindings each count their own slots.
        struct SlotCounter
        {
            // The counters start at -1 so that the first increment gives slot 0.
            int32_t positions = -1, rotations = -1, scales = -1;
            // The slot of the next binding of the type, or -1 for types that have none.
            int32_t Next(uint32_t type)
            {
                // Position, rotation, Euler rotation, position gives the slots 0, 0, 1, 1, as both
                // rotation kinds share one sequence. A loop must start at the first binding and
                // call this for each one, including those it then skips; otherwise every later
                // binding of that kind reads another binding's value.
                switch (type)
                {
                    case kBindPosition: return ++positions;
                    case kBindRotation:
                    case kBindEulerRotation: return ++rotations;
                    case kBindScale: return ++scales;
                    default: return -1;
                }
            }
        };

        // The floats of the current value of a transform binding: from the transform, or (without one)
        // from the avatar pose node. False when there is nothing to compare.
        bool CurrentValue(uint32_t type, Transform* transform, const xform* pose, float out[4])
        {
            // Fills three floats, or four for a quaternion, and leaves the rest of `out`
            // untouched, so the caller clears it first. A live transform takes precedence over the
            // pose.
            if (transform != nullptr)
            {
                if (type == kBindPosition || type == kBindScale)
                {
                    const Vector3f v = type == kBindPosition ? transform->GetLocalPosition() : transform->GetLocalScale();
                    out[0] = v.x, out[1] = v.y, out[2] = v.z;
                }
                else
                {
                    const Quaternionf q = transform->GetLocalRotation();
                    if (type == kBindRotation)
                        out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
                    else
                    {
                        const Vector3f e = QuaternionToEuler(q, kOrderZXY);
                        // The factor turns radians into degrees: a quarter turn of about 1.5708
                        // becomes 90.
                        out[0] = e.x * 57.2957763671875f, out[1] = e.y * 57.2957763671875f, out[2] = e.z * 57.2957763671875f;
                    }
                }
                return true;
            }
            if (pose == nullptr)
                return false;
            switch (type)
            {
                case kBindPosition: out[0] = pose->t.x, out[1] = pose->t.y, out[2] = pose->t.z; break;
                case kBindScale: out[0] = pose->s.x, out[1] = pose->s.y, out[2] = pose->s.z; break;
                case kBindRotation: out[0] = pose->q.x, out[1] = pose->q.y, out[2] = pose->q.z, out[3] = pose->q.w; break;
                default:
                {
                    const Vector4f e = QuaternionToEulerSimd(Quaternionf(pose->q.x, pose->q.y, pose->q.z, pose->q.w), kOrderXYZ);
                    out[0] = e.x, out[1] = e.y, out[2] = e.z;
                    break;
                }
            }
            return true;
        }

        // The number of transform bindings to keep: past it every binding is constant and already holds
        // its constant value (within 1e-5).
        uint32_t CountAnimatedTransformBindings(const AnimationSetBindings& set, const dynamic_array<TransformPathEntry>& entries, const int32_t* entryOf,
                                                const AvatarConstant* avatar, bool fromTransforms)
        {
            // Animated bindings come first in the set and are always kept; only the constant ones
            // after them are tested. Trimming works from the end only: with 5 animated bindings
            // and constants at 5, 6 and 7 of which just 6 differs, the result is 7, so the
            // unchanged binding 5 stays and 7 is dropped.
            uint32_t result = uint32_t(set.animatedTransformCount);
            uint64_t at = 0;
            for (uint64_t i = uint64_t(set.animatedTransformCount); i < set.transformCount; ++i)
            {
                const TransformBinding& binding = set.transformBindings[i];
                const uint32_t n = TransformBindingComponentCount(binding.attribute);
                const uint64_t start = at;
                // The constant values are packed in binding order, so the offset must move on
                // before any `continue`. A position, a rotation and a scale start at 0, 3 and 7.
                at += n;
                // Once the values run out no further binding can be compared, and the scan stops
                // with the result found so far.
                if (at > set.constantValueCount)
                    break;
                Transform* transform = nullptr;
                const xform* pose = nullptr;
                if (fromTransforms)
                {
                    // entryOf is read only in this mode, which is why the exposed builder can pass
                    // null. A binding without a transform has nothing to write to and does not
                    // extend the result.
                    if (entryOf[i] < 0)
                        continue;
                    transform = entries[entryOf[i]].transform;
                }
                else
                {
                    const Skeleton* skeleton = AvatarSkeleton(avatar);
                    const int32_t node = skeleton != nullptr ? FindNodeById(*skeleton, binding.path) : -1;
                    // The node must also lie within the avatar pose, whose count is held
                    // separately from the skeleton's.
                    if (node < 0 || avatar->m_AvatarSkeletonPose.Get() == nullptr || uint32_t(node) >= avatar->m_AvatarSkeletonPose->m_Count)
                        continue;
                    pose = &avatar->m_AvatarSkeletonPose->m_X[node];
                }
                float current[4] = {};
                if (!CurrentValue(binding.attribute, transform, pose, current))
                    continue;
                for (uint32_t k = 0; k < n && k < 4; ++k)
                    if (std::fabs(current[k] - set.constantValues[start + k]) > 0.00001f)
                    {
                        // Indices only grow, so the last binding that differs determines the
                        // result.
                        result = uint32_t(i + 1);
                        break;
                    }
            }
            return result;
        }

        // `n` is the number of value entries wanted after trimming. Null is returned only when the
        // record itself is refused; later failures give a record with missing members, so callers
        // test `values` before using it.
        ValueBinding* CreateValueBinding(const AnimationSet* source, const ValueArrayConstant& description, uint32_t n, const AvatarConstant* avatar,
                                         memory::Allocator& allocator)
        {
            ValueBinding* binding = NewRecordArray<ValueBinding>(allocator, 1, 8);
            if (binding == nullptr)
                return nullptr;
            binding->source = source;
            if (const Skeleton* skeleton = AvatarSkeleton(avatar))
            {
                // Three slots per node, in the order position, rotation, scale.
                binding->nodeValueIndices = NewRecordArray<int32_t>(allocator, size_t(skeleton->m_Count) * 3, 4);
                if (binding->nodeValueIndices != nullptr)
                {
                    binding->nodeCount = skeleton->m_Count;
                    // The array comes back filled with 0, which is a valid slot, so each entry has
                    // to be set to -1 to mean that no curve drives it.
                    for (uint32_t i = 0; i < skeleton->m_Count * 3; ++i)
                        binding->nodeValueIndices[i] = -1;
                }
            }
            binding->constant = NewRecordArray<ValueArrayConstant>(allocator, 1, 8);
            if (binding->constant == nullptr)
                return binding;
            // Clamped so that the copy never reads beyond the description.
            const uint32_t count = n < description.m_Count ? n : description.m_Count;
            ValueConstant* entries = NewRecordArray<ValueConstant>(allocator, count, 4);
            for (uint32_t i = 0; i < count && entries != nullptr; ++i)
                entries[i] = description.m_ValueArray[i];
            // The count drops to 0 when the array was refused, so the value array made from this
            // description never follows a null pointer.
            binding->constant->m_Count = entries != nullptr ? count : 0;
            binding->constant->m_ValueArray = entries;
            binding->values = CreateValueArray(*binding->constant, allocator);
            return binding;
        }

        // Copes with a record that CreateValueBinding left incomplete. The entry array is freed
        // before `constant`, because its address is read from there.
        void DestroyValueBinding(ValueBinding* binding, memory::Allocator& allocator)
        {
            if (binding == nullptr)
                return;
            if (binding->constant != nullptr)
                allocator.Deallocate(binding->constant->m_ValueArray.Get());
            allocator.Deallocate(binding->values);
            allocator.Deallocate(binding->constant);
            allocator.Deallocate(binding->nodeValueIndices);
            allocator.Deallocate(binding);
        }

        // Builds the reverse lookup from a skeleton node to its value slots. nodeOf holds one
        // node, or -1, for each of the `kept` bindings.
        void MapSkeletonNodesToValues(ValueBinding& valueBinding, const AnimationSetBindings& set, uint32_t kept, const int32_t* nodeOf)
        {
            SlotCounter counter;
            for (uint32_t i = 0; i < kept; ++i)
            {
                const uint32_t type = set.transformBindings[i].attribute;
                // The slot is taken before the tests below, so that bindings without a node still
                // use up their number.
                const int32_t slot = counter.Next(type);
                const int32_t node = nodeOf[i];
                if (slot < 0 || node < 0 || valueBinding.nodeValueIndices == nullptr || uint32_t(node) >= valueBinding.nodeCount)
                    continue;
                // Both rotation kinds share lane 1. A scale curve on node 4 is stored at 4 * 3 + 2
                // = 14. When two bindings drive the same lane of a node, the later one replaces
                // the earlier.
                const int32_t lane = type == kBindPosition ? 0 : (type == kBindScale ? 2 : 1);
                valueBinding.nodeValueIndices[node * 3 + lane] = slot;
            }
        }

        // One block aligned to 64: the record, then each array.
        AnimatorGenericBindings* AllocateGenericBindings(memory::Allocator& allocator, uint32_t transforms, uint64_t floats, uint64_t discretes,
                                                         uint64_t pptrs, uint32_t scaleFlags)
        {
            const uint64_t bindings = uint64_t(transforms) + floats + discretes + pptrs;
            // The 16 * 5 covers alignment padding for the five carved pieces aligned to 16: the
            // record and four arrays. The scale flags are bytes and need none. Any array added to
            // the record must be added here too, since the carving below does not check for
            // running out.
            const uint64_t size = 64 + sizeof(AnimatorGenericBindings) + 16 * 5 + bindings * sizeof(BoundCurve) + scaleFlags;
            // The allocators align to at most 16: take 48 bytes more and start at the next multiple of 64.
            void* raw = allocator.Allocate(size + 48, 16);
            if (raw == nullptr)
                return nullptr;
            // A block aligned to 16 lies 0, 16, 32 or 48 bytes past a multiple of 64, so at most
            // 48 bytes are skipped. For example 0x1010 moves up to 0x1040.
            const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + 63) & ~uintptr_t(63);
            memory::InPlaceAllocator carve(reinterpret_cast<void*>(aligned), size_t(size));
            AnimatorGenericBindings* record = new (carve.Allocate(sizeof(AnimatorGenericBindings), 16)) AnimatorGenericBindings();
            // The start of the allocation is kept because the record may lie further in, and only
            // this address can be given back to the allocator.
            record->block = raw;
            auto carveBindings = [&](uint64_t count) -> BoundCurve* {
                // An empty kind keeps a null array; the loops over it are bounded by its count and
                // never touch it.
                if (count == 0)
                    return nullptr;
                BoundCurve* array = static_cast<BoundCurve*>(carve.Allocate(count * sizeof(BoundCurve), 16));
                for (uint64_t i = 0; i < count; ++i)
                    new (array + i) BoundCurve();
                return array;
            };
            record->transformCount = transforms;
            record->transformBindings = carveBindings(transforms);
            record->floatCount = uint32_t(floats);
            record->floatBindings = carveBindings(floats);
            record->discreteCount = uint32_t(discretes);
            record->discreteBindings = carveBindings(discretes);
            record->pptrCount = uint32_t(pptrs);
            record->pptrBindings = carveBindings(pptrs);
            record->scaleFlagCount = scaleFlags;
            // The flags are cleared because the exposed builder fills them only when the avatar
            // has a skeleton.
            if (scaleFlags != 0)
            {
                record->scaleFlags = static_cast<uint8_t*>(carve.Allocate(scaleFlags, 1));
                std::memset(record->scaleFlags, 0, scaleFlags);
            }
            return record;
        }

        // Binds every property binding on the transform its entry names (none: it stays zeroed).
        template<class EntryOf>
        void BindProperties(AnimatorGenericBindings& bindings, const AnimationSetBindings& set, const dynamic_array<TransformPathEntry>& entries, EntryOf entryOf)
        {
            const AnimationServices& services = GetAnimationServices();
            // Pairs each source list with its destination array, so binding i of the set fills
            // bound i of the record. Floats and discretes share one bind service, while pptr
            // bindings have their own.
            struct Group
            {
                const GenericBinding* source;
                BoundCurve* bound;
                uint32_t count;
                void (*bind)(const GenericBinding&, Transform&, BoundCurve&);
            };
            const Group groups[] = {{set.genericBindings, bindings.floatBindings, bindings.floatCount, services.bindGeneric},
                                    {set.discreteBindings, bindings.discreteBindings, bindings.discreteCount, services.bindGeneric},
                                    {set.pptrBindings, bindings.pptrBindings, bindings.pptrCount, services.bindPPtrGeneric}};
            for (const Group& group : groups)
                for (uint32_t i = 0; i < group.count; ++i)
                {
                    // entryOf turns a path hash into an index into `entries`, or a negative value
                    // when the path names nothing. The two builders differ only in this lookup.
                    const int32_t entry = entryOf(group.source[i].path);
                    if (entry >= 0 && group.bind != nullptr)
                        group.bind(group.source[i], *entries[entry].transform, group.bound[i]);
                }
        }

        // Has to run after all targets are assigned, because it registers whatever targetObject
        // holds at that moment. From here on the record may be reached through its callbacks.
        void WatchTargets(AnimatorGenericBindings& bindings)
        {
            const std::pair<BoundCurve*, uint32_t> arrays[] = {{bindings.transformBindings, bindings.transformCount},
                                                                 {bindings.floatBindings, bindings.floatCount},
                                                                 {bindings.discreteBindings, bindings.discreteCount},
                                                                 {bindings.pptrBindings, bindings.pptrCount}};
            for (const auto& [array, count] : arrays)
                for (uint32_t i = 0; i < count; ++i)
                    Watch(array[i].targetObject, &OnGenericTargetEvent, &bindings);
        }

        // Property defaults: the current value of every bound property.
        void CapturePropertyDefaults(AnimatorGenericBindings& bindings, ValueArray& values)
        {
            // Bindings that found no target are skipped and leave the value array's own content in
            // place. The count tests matter because the value array is sized from the animation
            // set's description, not from these bindings.
            for (uint32_t i = 0; i < bindings.floatCount && i < values.m_FloatCount; ++i)
                if (bindings.floatBindings[i].bindType != kUnbound)
                    values.m_FloatValues[i] = GetBoundFloatValue(bindings.floatBindings[i]);
            // The int array holds the discrete values first and the pptr values after them: with 3
            // discretes, pptr binding 1 uses slot 4. WritePPtrBindings relies on the same layout.
            for (uint32_t i = 0; i < bindings.pptrCount && bindings.discreteCount + i < values.m_IntCount; ++i)
                if (bindings.pptrBindings[i].bindType != kUnbound)
                    values.m_IntValues[bindings.discreteCount + i] = GetBoundIntValue(bindings.pptrBindings[i]);
            // Discrete properties are read as floats, so a bool arrives as 0 or 1, and are then
            // cut to an int.
            for (uint32_t i = 0; i < bindings.discreteCount && i < values.m_IntCount; ++i)
                if (bindings.discreteBindings[i].bindType != kUnbound)
                    values.m_IntValues[i] = int32_t(GetBoundFloatValue(bindings.discreteBindings[i]));
        }

        const ValueArrayConstant* Description(const AnimationSetBindings& set)
        {
            return set.animationSet != nullptr ? set.animationSet->valueArrayConstant : nullptr;
        }
    }

    // Builds bindings that write straight to the transforms under the root. Null means the block
    // was refused. A result can lack a value binding or its values, when the set has no animation
    // set or an allocation failed, and then no defaults are captured.
    AnimatorGenericBindings* BuildGenericBindings(const AnimationSetBindings& set, Transform& root, const AvatarConstant* avatar, bool allowConstantTrimming,
                                                  memory::Allocator& allocator)
    {
        dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
        CollectTransformPaths(root, CRCBegin(), entries, avatar, true);
        dynamic_array<int32_t> entryOf(kMemTempAlloc);
        entryOf.resize(size_t(set.transformCount));
        for (uint64_t i = 0; i < set.transformCount; ++i)
        {
            int32_t entry = FirstEntryWithId(entries, set.transformBindings[i].path);
            // Human bones are driven by the human pose, not by transform curves.
            if (entry >= 0 && IsHumanNode(avatar, entries[entry].index))
                entry = -1;
            entryOf[i] = entry;
        }
        // With trimming, `kept` lies between animatedTransformCount and transformCount; the
        // bindings from `kept` on are left out of the record altogether.
        const uint32_t kept = allowConstantTrimming ? CountAnimatedTransformBindings(set, entries, entryOf.data(), avatar, true) : uint32_t(set.transformCount);
        AnimatorGenericBindings* bindings = AllocateGenericBindings(allocator, kept, set.genericCount, set.discreteCount, set.pptrCount, 0);
        if (bindings == nullptr)
            return nullptr;
        // True only when trimming removed every constant transform binding; a single kept one
        // makes it false.
        bindings->constantsSkipped = allowConstantTrimming && kept == uint32_t(set.animatedTransformCount);
        SlotCounter counter;
        dynamic_array<int32_t> nodeOf(kMemTempAlloc);
        nodeOf.resize(kept);
        for (uint32_t i = 0; i < kept; ++i)
        {
            const TransformBinding& source = set.transformBindings[i];
            BoundCurve& bound = bindings->transformBindings[i];
            // The kind is stored even when no transform matched, because WriteTransformBindings
            // counts the slots from it.
            bound.bindType = int32_t(source.attribute);
            bound.targetObject = entryOf[i] >= 0 ? entries[entryOf[i]].transform : nullptr;
            nodeOf[i] = entryOf[i] >= 0 ? entries[entryOf[i]].index : -1;
            const int32_t slot = counter.Next(source.attribute);
            // Remembers which slots drive the root, so that the root functions can reach its
            // values directly. If several bindings of one kind target the root, the last one is
            // remembered.
            if (bound.targetObject == &root && slot >= 0)
            {
                if (source.attribute == kBindPosition)
                    bindings->rootPositionIndex = slot;
                else if (source.attribute == kBindScale)
                    bindings->rootScaleIndex = slot;
                else
                    bindings->rootRotationIndex = slot;
            }
        }
        // Unlike the transform curves above, properties on human bones are not filtered out here.
        BindProperties(*bindings, set, entries, [&](uint32_t path) { return FirstEntryWithId(entries, path); });
        if (const ValueArrayConstant* description = Description(set))
        {
            // Takes the dropped transform bindings off the value count: with 10 transform
            // bindings, 7 kept and 14 values described, n is 7 + 14 - 10 = 11.
            const uint32_t n = kept + description->m_Count - uint32_t(set.transformCount);
            bindings->valueBinding = CreateValueBinding(set.animationSet, *description, n, avatar, allocator);
        }
        // Done before the early return, so a record without values still hears about destroyed
        // targets.
        WatchTargets(*bindings);
        if (bindings->valueBinding == nullptr || bindings->valueBinding->values == nullptr)
            return bindings;
        MapSkeletonNodesToValues(*bindings->valueBinding, set, kept, nodeOf.data());
        ValueArray& values = *bindings->valueBinding->values;
        // A fresh counter repeats the numbering of the loop above, so each default lands in the
        // slot its curve writes.
        SlotCounter slots;
        for (uint32_t i = 0; i < kept; ++i)
        {
            const BoundCurve& bound = bindings->transformBindings[i];
            const int32_t slot = slots.Next(uint32_t(bound.bindType));
            // The cast holds because transform bindings are only ever given a Transform as their
            // target.
            Transform* transform = static_cast<Transform*>(bound.targetObject);
            if (slot < 0 || transform == nullptr)
                continue;
            if (bound.bindType == kBindPosition && uint32_t(slot) < values.m_PositionCount)
            {
                const Vector3f p = transform->GetLocalPosition();
                values.m_PositionValues[slot] = float3(p.x, p.y, p.z);
            }
            else if (bound.bindType == kBindScale && uint32_t(slot) < values.m_ScaleCount)
            {
                const Vector3f s = transform->GetLocalScale();
                values.m_ScaleValues[slot] = float3(s.x, s.y, s.z);
            }
            else if ((bound.bindType == kBindRotation || bound.bindType == kBindEulerRotation) && uint32_t(slot) < values.m_QuaternionCount)
            {
                // Euler curves also keep their default as a quaternion, in the same array as the
                // rotation curves.
                const Quaternionf q = transform->GetLocalRotation();
                values.m_QuaternionValues[slot] = float4(q.x, q.y, q.z, q.w);
            }
        }
        CapturePropertyDefaults(*bindings, values);
        return bindings;
    }

    // The variant for hierarchies bound with BindSkeletonToExposedTransforms. It creates no
    // transform bindings: curves reach skeleton nodes through nodeValueIndices, and the defaults
    // come from the avatar pose instead of live transforms. It also flags the exposed transforms
    // affected by animated scale.
    AnimatorGenericBindings* BuildExposedGenericBindings(const AnimationSetBindings& set, Transform& root, const AvatarConstant* avatar,
                                                         const SkeletonBinding& skeletonBinding, bool allowConstantTrimming, memory::Allocator& allocator)
    {
        dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
        CollectTransformPaths(root, CRCBegin(), entries, avatar, false);
        // Constants are compared with the avatar pose here, so no transform entries are needed and
        // null is passed for them.
        const uint32_t kept = allowConstantTrimming ? CountAnimatedTransformBindings(set, entries, nullptr, avatar, false) : uint32_t(set.transformCount);
        AnimatorGenericBindings* bindings = AllocateGenericBindings(allocator, 0, set.genericCount, set.discreteCount, set.pptrCount, skeletonBinding.exposedCount);
        if (bindings == nullptr)
            return nullptr;
        bindings->constantsSkipped = allowConstantTrimming && kept == uint32_t(set.animatedTransformCount);
        const Skeleton* skeleton = AvatarSkeleton(avatar);
        if (skeleton != nullptr)
        {
            // Scale-animated nodes and everything below them, human bones excepted.
            dynamic_array<uint8_t> scaled(kMemTempAlloc);
            scaled.resize(skeleton->m_Count);
            std::memset(scaled.data(), 0, skeleton->m_Count);
            for (uint64_t i = 0; i < set.transformCount; ++i)
                if (set.transformBindings[i].attribute == kBindScale)
                {
                    const int32_t node = FindNodeById(*skeleton, set.transformBindings[i].path);
                    if (node >= 0)
                        scaled[node] = 1;
                }
            // One forward pass is enough because every parent comes before its children. With a
            // scale curve on node 2, child 5 and its child 8 are both flagged. A human node is
            // reset to 0, which also stops the flag from passing through it. Node 0 has no parent
            // to inherit from.
            for (uint32_t node = 1; node < skeleton->m_Count; ++node)
            {
                const int32_t parent = skeleton->m_Node[node].m_ParentId;
                if (IsHumanNode(avatar, int32_t(node)))
                    scaled[node] = 0;
                else if (parent >= 0 && scaled[parent])
                    scaled[node] = 1;
            }
            for (uint32_t j = 0; j < skeletonBinding.exposedCount; ++j)
            {
                // Uses nameIndex, not nodeIndex, so the flag follows the transform's own path even
                // when a root bone replaced its node. A name index of -1 gives 0.
                const int32_t name = skeletonBinding.exposedTransforms[j].nameIndex;
                bindings->scaleFlags[j] = name >= 0 && uint32_t(name) < skeleton->m_Count ? scaled[name] : 0;
            }
        }
        // A property whose path names no avatar node stays unbound.
        BindProperties(*bindings, set, entries, [&](uint32_t path) -> int32_t {
            // The path is matched to a skeleton node first and then to the first entry with that
            // index, so a transform that exists but has no node in the skeleton is not bound.
            const int32_t node = skeleton != nullptr ? FindNodeById(*skeleton, path) : -1;
            if (node < 0)
                return -1;
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].index == node)
                    return int32_t(i);
            return -1;
        });
        if (const ValueArrayConstant* description = Description(set))
        {
            const uint32_t n = kept + description->m_Count - uint32_t(set.transformCount);
            bindings->valueBinding = CreateValueBinding(set.animationSet, *description, n, avatar, allocator);
        }
        WatchTargets(*bindings);
        if (bindings->valueBinding == nullptr || bindings->valueBinding->values == nullptr)
            return bindings;
        dynamic_array<int32_t> nodeOf(kMemTempAlloc);
        nodeOf.resize(kept);
        // Human nodes are not excluded from this mapping, whereas BuildGenericBindings gives them
        // -1.
        for (uint32_t i = 0; i < kept; ++i)
            nodeOf[i] = skeleton != nullptr ? FindNodeById(*skeleton, set.transformBindings[i].path) : -1;
        MapSkeletonNodesToValues(*bindings->valueBinding, set, kept, nodeOf.data());
        ValueArray& values = *bindings->valueBinding->values;
        if (skeleton != nullptr && avatar->m_AvatarSkeletonPose.Get() != nullptr)
        {
            const SkeletonPose& pose = *avatar->m_AvatarSkeletonPose;
            // Copies the avatar pose into the slots as defaults. Lanes that no kept curve drives
            // hold -1 and are skipped, and the loop ends at the shorter of skeleton and pose.
            for (uint32_t node = 0; node < skeleton->m_Count && node < pose.m_Count; ++node)
            {
                const int32_t* indices = bindings->valueBinding->nodeValueIndices + node * 3;
                if (indices[0] >= 0 && uint32_t(indices[0]) < values.m_PositionCount)
                    values.m_PositionValues[indices[0]] = pose.m_X[node].t;
                if (indices[1] >= 0 && uint32_t(indices[1]) < values.m_QuaternionCount)
                    values.m_QuaternionValues[indices[1]] = pose.m_X[node].q;
                if (indices[2] >= 0 && uint32_t(indices[2]) < values.m_ScaleCount)
                    values.m_ScaleValues[indices[2]] = pose.m_X[node].s;
            }
        }
        CapturePropertyDefaults(*bindings, values);
        return bindings;
    }

    // The callbacks are removed first, since they carry the address of the record and scan its
    // arrays. The bound arrays and scale flags lie in the same block and are released with it;
    // only the value binding has allocations of its own.
    void DestroyGenericBindings(AnimatorGenericBindings* bindings, memory::Allocator& allocator)
    {
        if (bindings == nullptr)
            return;
        const std::pair<BoundCurve*, uint32_t> arrays[] = {{bindings->transformBindings, bindings->transformCount},
                                                             {bindings->floatBindings, bindings->floatCount},
                                                             {bindings->discreteBindings, bindings->discreteCount},
                                                             {bindings->pptrBindings, bindings->pptrCount}};
        for (const auto& [array, count] : arrays)
            for (uint32_t i = 0; i < count; ++i)
                Unwatch(array[i].targetObject, &OnGenericTargetEvent, bindings);
        DestroyValueBinding(bindings->valueBinding, allocator);
        // Read before the destructor runs, because the record that holds this address lies inside
        // the block.
        void* block = bindings->block;
        bindings->~AnimatorGenericBindings();
        allocator.Deallocate(block);
    }

    // ---- Write-back ----

    namespace
    {
        // Tells each target whose values changed, once per run of changed bindings of one target.
        template<class Write>
        void WriteProperties(BoundCurve* bound, uint32_t count, Write write)
        {
            // Holds the target whose changes have not been announced yet. Waiting until another
            // target changes lets all values of a run be stored before the call: changes on A, A,
            // B, A lead to calls for A, B and A.
            Object* pending = nullptr;
            for (uint32_t i = 0; i < count; ++i)
            {
                // Bindings that are unbound or unchanged do not end a run, so they cause no extra
                // call.
                if (bound[i].bindType == kUnbound || !write(bound[i], i))
                    continue;
                if (bound[i].targetObject != pending)
                {
                    if (pending != nullptr)
                        pending->AwakeAfterLoad(AwakeFromLoadMode(16));
                    pending = bound[i].targetObject;
                }
            }
            // The last run has no later binding to trigger its call, so it is made here.
            if (pending != nullptr)
                pending->AwakeAfterLoad(AwakeFromLoadMode(16));
        }
    }

    // Float binding i reads float value i, and bindings beyond the value array are left alone. A
    // target is told only when a stored value differs from the new one.
    void WriteFloatBindings(const AnimatorGenericBindings& bindings, const ValueArray& values)
    {
        WriteProperties(bindings.floatBindings, bindings.floatCount, [&](const BoundCurve& b, uint32_t i) {
            return i < values.m_FloatCount && SetBoundFloatValue(b, values.m_FloatValues[i]);
        });
    }

    // Discrete values occupy the start of the int array and go through the float setter, which
    // rounds them back for int and enum targets and applies the 0.001 threshold to bools.
    void WriteDiscreteBindings(const AnimatorGenericBindings& bindings, const ValueArray& values)
    {
        WriteProperties(bindings.discreteBindings, bindings.discreteCount, [&](const BoundCurve& b, uint32_t i) {
            return i < values.m_IntCount && SetBoundFloatValue(b, float(values.m_IntValues[i]));
        });
    }

    void WritePPtrBindings(const AnimatorGenericBindings& bindings, const ValueArray& values)
    {
        WriteProperties(bindings.pptrBindings, bindings.pptrCount, [&](const BoundCurve& b, uint32_t i) {
            // Skips the discrete values that come first in the int array, matching
            // CapturePropertyDefaults.
            const uint32_t slot = bindings.discreteCount + i;
            return slot < values.m_IntCount && SetBoundIntValue(b, values.m_IntValues[slot]);
        });
    }

    // Writes position and rotation of the bound nodes from firstNode on; scale in the pose is not
    // applied. The setters send no notification and nothing is queued here, whereas
    // WriteRootTransform queues the hierarchy after its writes.
    void WriteSkeletonPose(const SkeletonBinding& skeleton, const SkeletonPose& pose, uint32_t firstNode, uint64_t extraMask)
    {
        bool synced = false;
        for (uint32_t i = firstNode; i < skeleton.nodeCount && i < pose.m_Count; ++i)
        {
            Transform* transform = skeleton.nodeTransforms[i];
            if (transform == nullptr)
                continue;
            // Runs once, at the first transform about to be written, and for its effect only, as
            // the result is dropped. A pose without live transforms never gets here.
            if (!synced)
            {
                (void)transform->GetTransformAccess();
                synced = true;
            }
            transform->SetLocalPositionWithoutNotification(ToVector(pose.m_X[i].t), extraMask);
            transform->SetLocalRotationWithoutNotification(Normalised(pose.m_X[i].q), extraMask);
        }
    }

    // `excluded` leaves one transform untouched, for instance a root that is written separately.
    // It may be null, since unmatched bindings are skipped anyway.
    void WriteTransformBindings(const AnimatorGenericBindings& bindings, const ValueArray& values, const Transform* excluded, uint64_t extraMask)
    {
        bool synced = false;
        SlotCounter counter;
        for (uint32_t i = 0; i < bindings.transformCount; ++i)
        {
            const BoundCurve& bound = bindings.transformBindings[i];
            // Counted before the skip below, so unmatched and excluded bindings still use up their
            // slot.
            const int32_t slot = counter.Next(uint32_t(bound.bindType));
            Transform* transform = static_cast<Transform*>(bound.targetObject);
            if (slot < 0 || transform == nullptr || transform == excluded)
                continue;
            if (!synced)
            {
                (void)transform->GetTransformAccess();
                synced = true;
            }
            // A slot beyond the value array is ignored and its transform keeps its current value.
            if (bound.bindType == kBindPosition && uint32_t(slot) < values.m_PositionCount)
                transform->SetLocalPositionWithoutNotification(ToVector(values.m_PositionValues[slot]), extraMask);
            else if (bound.bindType == kBindScale && uint32_t(slot) < values.m_ScaleCount)
                transform->SetLocalScaleWithoutNotification(ToVector(values.m_ScaleValues[slot]), extraMask);
            else if ((bound.bindType == kBindRotation || bound.bindType == kBindEulerRotation) && uint32_t(slot) < values.m_QuaternionCount)
                transform->SetLocalRotationWithoutNotification(Normalised(values.m_QuaternionValues[slot]), extraMask);
        }
    }

    // Tells whether WriteRootTransform would have curve values to write. With root motion only
    // scale counts, because position and rotation are then not taken from the curves.
    bool HasRootTransformBindings(const AnimatorGenericBindings& bindings, bool applyRootMotion)
    {
        if (applyRootMotion)
            return bindings.rootScaleIndex != -1;
        return bindings.rootPositionIndex != -1 || bindings.rootRotationIndex != -1 || bindings.rootScaleIndex != -1;
    }

    // Writes the root's curve values by the slots that BuildGenericBindings remembered. The extra
    // system mask is looked up only when physics is animated; otherwise it is 0.
    void WriteRootTransform(const AnimatorGenericBindings& bindings, const ValueArray& values, Transform& root, bool applyRootMotion, bool animatePhysics)
    {
        const uint64_t extra = animatePhysics ? GetTransformChangeDispatch().GetSystemMaskForInterests(64) : 0;
        if (!applyRootMotion)
        {
            if (bindings.rootPositionIndex != -1 && uint32_t(bindings.rootPositionIndex) < values.m_PositionCount)
                root.SetLocalPositionWithoutNotification(ToVector(values.m_PositionValues[bindings.rootPositionIndex]), extra);
            if (bindings.rootRotationIndex != -1 && uint32_t(bindings.rootRotationIndex) < values.m_QuaternionCount)
                root.SetLocalRotationWithoutNotification(Normalised(values.m_QuaternionValues[bindings.rootRotationIndex]), extra);
        }
        if (bindings.rootScaleIndex != -1 && uint32_t(bindings.rootScaleIndex) < values.m_ScaleCount)
            root.SetLocalScaleWithoutNotification(ToVector(values.m_ScaleValues[bindings.rootScaleIndex]), extra);
        // The setters above do not notify, so the hierarchy is queued once after the last write.
        // This happens even when no root slot was in use.
        QueueHierarchyOf(root);
    }

    // The counterpart for root motion: scale still comes from the curves, but position and
    // rotation come from the arguments and are always written. The hierarchy is not queued here,
    // unlike in WriteRootTransform.
    void WriteRootMotion(const AnimatorGenericBindings& bindings, const ValueArray& values, const float3& rootPosition, const float4& rootRotation,
                         Transform& root, uint64_t extraMask)
    {
        if (bindings.rootScaleIndex != -1 && uint32_t(bindings.rootScaleIndex) < values.m_ScaleCount)
            root.SetLocalScaleWithoutNotification(ToVector(values.m_ScaleValues[bindings.rootScaleIndex]), extraMask);
        root.SetLocalPositionWithoutNotification(ToVector(rootPosition), extraMask);
        root.SetLocalRotationWithoutNotification(Normalised(rootRotation), extraMask);
    }
}
