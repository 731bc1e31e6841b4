/*
 * Checks how animation curves and avatar poses find their targets in a transform hierarchy, and
 * how values are then written to those targets. A typical test builds a small scene, fills an
 * avatar or a hand-made animation set, builds a binding from them, edits the binding's value slots
 * or a pose, and calls a write function. The doubles map a property's attribute number straight to
 * a field of a test holder, so property results can be read back from plain members. They must be
 * installed before the generic bindings are built. A binding is destroyed with the same allocator
 * that built it.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Utilities/CRC32.h"
#include "Testing/AnimationWriter/AvatarWriter.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Testing/Harness/ScopedServices.h"

using namespace jorvane;
using namespace jorvane::memory;
using animationwriter::NameID;

namespace
{
    typedef ScopedServices<AnimationServices, GetAnimationServices, InstallAnimationServices> ScopedAnimationServices;

    // A handler that keeps a holder's object reference (by instance id).
    class ReferenceHandlerDouble final : public IAnimationBinding
    {
    public:
        float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
        void SetFloatValue(const BoundCurve&, float) const override {}
        void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const override { static_cast<PropertyHolder*>(bound.targetObject)->reference = instanceID; }
        int32_t GetPPtrValue(const BoundCurve& bound) const override { return static_cast<PropertyHolder*>(bound.targetObject)->reference; }
        // Generating and resolving bindings is refused here, because BindDouble fills the curve
        // itself and these tests need only the object reference accessors.
        bool GenerateBinding(const char*, bool, GenericPropertyBindingRecord&) const override { return false; }
        const TypeRecord* BindValue(Object&, const GenericPropertyBindingRecord&, uint32_t&) const override { return nullptr; }
    };
    // Curves keep the address of this handler, so it has static storage and outlives the bindings
    // built in the tests.
    const ReferenceHandlerDouble s_ReferenceHandler;
    constexpr int32_t kReferenceHandlerKind = 31;

    // The test binding cache: attribute 1 binds a holder's "speed", 2 its "weight" (floats), 3 its
    // "enabled" byte, 4 its "count", 5 its object reference through a handler.
    void BindDouble(const GenericBinding& binding, Transform& transform, BoundCurve& out)
    {
        PropertyHolder* holder = Scene::Holder(transform);
        // A transform without a holder leaves the curve exactly as the caller passed it in.
        if (holder == nullptr)
            return;
        out.targetObject = holder;
        switch (binding.attribute)
        {
            case 1: out.targetAddress = &holder->speed, out.bindType = kBoundFloat; break;
            case 2: out.targetAddress = &holder->weight, out.bindType = kBoundFloat; break;
            case 3: out.targetAddress = &holder->enabled, out.bindType = kBoundBool; break;
            case 4: out.targetAddress = &holder->count, out.bindType = kBoundInt; break;
            // No targetAddress is set for this attribute: reads and writes have to go through the
            // handler, which finds the field from targetObject.
            case 5: out.customBinding = &s_ReferenceHandler, out.bindType = kReferenceHandlerKind; break;
            // Resets the whole curve, since targetObject was already filled in above and an
            // unknown attribute must not leave a half-bound curve.
            default: out = BoundCurve();
        }
    }
    // Stands in for a skinned mesh lookup: only the object named "Body" reports a root bone, given
    // as the checksum of the bone's full path. Any other object gets 0.
    uint32_t RootBoneDouble(GameObject& go) { return std::string(go.GetName()) == "Body" ? NameID("Hips/Spine") : 0; }

    AnimationServices PropertyBindingServices()
    {
        AnimationServices services;
        services.bindGeneric = &BindDouble;
        // One function can serve both kinds of property, because BindDouble chooses the field by
        // attribute alone and attribute 5 is its object reference.
        services.bindPPtrGeneric = &BindDouble;
        services.rootBoneNameHash = &RootBoneDouble;
        return services;
    }

    // A binding set filled by hand, as the animation runtime would build it.
    struct SetBuilder
    {
        std::vector<TransformBinding> transforms;
        std::vector<float> constants;
        std::vector<GenericBinding> floats, discretes, pptrs;
        std::vector<ValueConstant> description;
        AnimationSet animationSet;
        ValueArrayConstant valueConstant;
        AnimationSetBindings set;

        // The first "animated" entries of transforms are driven by curves; those after them are
        // constant and take their values from constants. With four transforms and Build(2),
        // entries 2 and 3 are constant.
        AnimationSetBindings& Build(int32_t animated)
        {
            set.transformCount = transforms.size();
            set.transformBindings = transforms.data();
            set.animatedTransformCount = animated;
            set.constantValueCount = constants.size();
            set.constantValues = constants.data();
            set.genericCount = floats.size();
            set.genericBindings = floats.data();
            set.discreteCount = discretes.size();
            set.discreteBindings = discretes.data();
            set.pptrCount = pptrs.size();
            set.pptrBindings = pptrs.data();
            valueConstant.m_Count = uint32_t(description.size());
            valueConstant.m_ValueArray = description.data();
            animationSet.valueArrayConstant = &valueConstant;
            set.animationSet = &animationSet;
            return set;
        }
    };
    // Names a property by the checksum of its path and by the attribute number that BindDouble
    // switches on.
    GenericBinding Property(const char* path, uint32_t attribute)
    {
        GenericBinding binding;
        binding.path = NameID(path);
        binding.attribute = attribute;
        return binding;
    }

    // The walk is depth first: root, hips, spine, then the second "Hips". Equal paths give equal
    // ids and the same avatar node, so the twin also gets index 1 and an index does not identify a
    // single transform.
    TEST(SkeletonBinding, PathsGiveNameChecksumsAndTheRootZero)
    {
        Scene scene;
        Transform& root = scene.Add("Rig", nullptr);
        Transform& hips = scene.Add("Hips", &root);
        Transform& spine = scene.Add("Spine", &hips);
        Transform& twin = scene.Add("Hips", &root);
        ChainedAllocator allocator(4096, kMemTempAlloc);
        Avatar* avatar = CreateObjectOfType<Avatar>();
        animationwriter::FillRig3(*avatar);
        dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
        CollectTransformPaths(root, CRCBegin(), entries, avatar->GetAvatarConstant(), true);
        ASSERT_EQ(4u, entries.size());
        EXPECT_EQ(0u, entries[0].id);
        EXPECT_EQ(NameID("Hips"), entries[1].id);
        EXPECT_EQ(&hips, entries[1].transform);
        EXPECT_EQ(NameID("Hips/Spine"), entries[2].id);
        EXPECT_EQ(&spine, entries[2].transform);
        EXPECT_EQ(&twin, entries[3].transform);
        EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 1}), (std::vector<int32_t>{entries[0].index, entries[1].index, entries[2].index, entries[3].index}));
        // Emptied so that entries 0 to 3 below can only come from the second call.
        entries.clear();
        CollectTransformPaths(root, CRCBegin(), entries, avatar->GetAvatarConstant(), false);
        // Here the checksum of the path is looked up among node names. "Hips" is both a path and a
        // name and still finds node 1, while "Hips/Spine" is not the name of any node and gives
        // -1.
        EXPECT_EQ((std::vector<int32_t>{-1, 1, -1, 1}), (std::vector<int32_t>{entries[0].index, entries[1].index, entries[2].index, entries[3].index}))
            << "by name: the root's path id 0 is no node name";
    }

    TEST(SkeletonBinding, AGenericAvatarBindsNoTransformAndAHumanOneBindsTheFirstOfEqualPaths)
    {
        Scene scene;
        Transform& root = scene.Add("Rig", nullptr);
        Transform& hips = scene.Add("Hips", &root);
        // A height of 2 tells a pose read from the scene apart from the default pose, whose height
        // is 0.
        hips.SetLocalPosition(Vector3f(0, 2, 0));
        scene.Add("Spine", &hips);
        Transform& twin = scene.Add("Hips", &root);
        ChainedAllocator allocator(4096, kMemTempAlloc);

        Avatar* generic = CreateObjectOfType<Avatar>();
        animationwriter::FillRig3(*generic);
        SkeletonBinding* binding = BindSkeletonToHierarchy(root, generic->GetAvatarConstant(), allocator);
        ASSERT_NE(nullptr, binding);
        ASSERT_EQ(3u, binding->nodeCount);
        // The nodes exist but have no transforms, so the pose holds the defaults: height 0 even
        // for the hips, which stand at 2 in the scene, and an identity rotation.
        for (uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(nullptr, binding->nodeTransforms[i]);
            EXPECT_EQ(0.0f, binding->pose->m_X[i].t.y);
            EXPECT_EQ(1.0f, binding->pose->m_X[i].q.w);
        }
        EXPECT_EQ(root.GetGameObjectInstanceID(), binding->rootObjectID);
        DestroySkeletonBinding(binding, allocator);

        Avatar* human = CreateObjectOfType<Avatar>();
        animationwriter::FillHumanRig3(*human);
        human->CheckConsistency();
        binding = BindSkeletonToHierarchy(root, human->GetAvatarConstant(), allocator);
        EXPECT_EQ(&root, binding->nodeTransforms[0]) << "the human root's ancestors are bound too";
        EXPECT_EQ(&hips, binding->nodeTransforms[1]);
        EXPECT_NE(&twin, binding->nodeTransforms[1]);
        // A bound node takes its starting pose from its transform, here the height given to the
        // first "Hips"; the twin was left where it was created.
        EXPECT_EQ(2.0f, binding->pose->m_X[1].t.y);
        DestroySkeletonBinding(binding, allocator);
    }

    // Constant bindings are dropped only from the end of the list. In the first case both match
    // and 2 of 4 remain. In the second the position differs (1.1 against 1), so only the scale
    // after it goes and 3 remain. In the third the scale differs, and the matching position before
    // it has to stay as well, so all 4 remain. A difference of 0.000005 counts as a match.
    TEST(SkeletonBinding, ConstantTransformBindingsMatchingTheirTransformsAreTrimmed)
    {
        ScopedAnimationServices scope(PropertyBindingServices());
        Scene scene;
        Transform& root = scene.Add("Rig", nullptr);
        Transform& hips = scene.Add("Hips", &root);
        Transform& spine = scene.Add("Spine", &hips);
        spine.SetLocalPosition(Vector3f(0, 1.000005f, 0));
        Avatar* avatar = CreateObjectOfType<Avatar>();
        animationwriter::FillRig3(*avatar);
        ChainedAllocator allocator(8192, kMemTempAlloc);
        struct Case
        {
            Vector3f scale;
            float y;
            uint32_t kept;
        };
        // The spine's position (constant 0, 1, 0) and scale (constant 1, 1, 1) are the two constant
        // bindings after the root's position and the hips' rotation.
        const Case cases[] = {{Vector3f(1, 1, 1), 1.000005f, 2}, {Vector3f(1, 1, 1), 1.1f, 3}, {Vector3f(2, 1, 1), 1.000005f, 4}};
        for (const Case& test : cases)
        {
            SCOPED_TRACE(test.kept);
            spine.SetLocalPosition(Vector3f(0, test.y, 0));
            spine.SetLocalScale(test.scale);
            SetBuilder builder;
            builder.transforms = {{0, kBindPosition}, {NameID("Hips"), kBindRotation}, {NameID("Hips/Spine"), kBindPosition}, {NameID("Hips/Spine"), kBindScale}};
            // Constants lie flat in binding order: three floats for the spine's position, then
            // three for its scale.
            builder.constants = {0, 1, 0, 1, 1, 1};
            // Each entry gives an id, a type and an index that counts within that type. The
            // spine's position is therefore position 1, after the root's, while its scale is scale
            // 0.
            builder.description = {{0, kPositionType, 0}, {NameID("Hips"), kQuaternionType, 0}, {NameID("Hips/Spine"), kPositionType, 1}, {NameID("Hips/Spine"), kScaleType, 0}};
            AnimationSetBindings& set = builder.Build(2);
            AnimatorGenericBindings* bindings = BuildGenericBindings(set, root, avatar->GetAvatarConstant(), true, allocator);
            ASSERT_NE(nullptr, bindings);
            EXPECT_EQ(test.kept, bindings->transformCount);
            // Set only when every constant binding was dropped. With 3 kept, one constant is gone
            // but the flag stays false.
            EXPECT_EQ(test.kept == 2, bindings->constantsSkipped);
            // The block has to start on a 64-byte boundary.
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(bindings) % 64);
            ASSERT_NE(nullptr, bindings->valueBinding);
            EXPECT_EQ(test.kept, bindings->valueBinding->constant->m_Count) << "the trimmed values are cut from the description";
            // The root's position uses slot 0. No rotation is described for the root, which is
            // reported as -1.
            EXPECT_EQ(0, bindings->rootPositionIndex);
            EXPECT_EQ(-1, bindings->rootRotationIndex);
            EXPECT_FALSE(HasRootTransformBindings(*bindings, true)) << "only the root's position, under root motion";
            EXPECT_TRUE(HasRootTransformBindings(*bindings, false));
            EXPECT_EQ(&hips, bindings->transformBindings[1].targetObject);
            EXPECT_EQ(int32_t(kBindRotation), bindings->transformBindings[1].bindType);
            // Nodes learn the value slots that drive them.
            EXPECT_EQ(0, bindings->valueBinding->nodeValueIndices[1 * 3 + 1]);
            DestroyGenericBindings(bindings, allocator);
        }
    }

    // Bones of the human skeleton are not driven by generic transform curves, even when the set
    // contains a curve for them.
    TEST(SkeletonBinding, HumanBonesGetNoTransformBinding)
    {
        ScopedAnimationServices scope(PropertyBindingServices());
        Scene scene;
        Transform& root = scene.Add("Rig", nullptr);
        Transform& hips = scene.Add("Hips", &root);
        scene.Add("Spine", &hips);
        Avatar* avatar = CreateObjectOfType<Avatar>();
        animationwriter::FillHumanRig3(*avatar);
        avatar->CheckConsistency();
        AvatarConstant& constant = *avatar->GetAvatarConstant();
        // Maps each avatar node to its human bone, with -1 for none: the root is not a human bone,
        // the hips are bone 0 and the spine is bone 1.
        int32_t reverse[3] = {-1, 0, 1};
        constant.m_HumanSkeletonReverseIndexCount = 3;
        constant.m_HumanSkeletonReverseIndexArray = reverse;
        ChainedAllocator allocator(8192, kMemTempAlloc);
        SetBuilder builder;
        builder.transforms = {{0, kBindPosition}, {NameID("Hips"), kBindRotation}};
        builder.description = {{0, kPositionType, 0}, {NameID("Hips"), kQuaternionType, 0}};
        AnimatorGenericBindings* bindings = BuildGenericBindings(builder.Build(2), root, &constant, false, allocator);
        EXPECT_EQ(&root, bindings->transformBindings[0].targetObject);
        // The hips' binding keeps its place in the array with no target, so later bindings would
        // not shift against their values.
        EXPECT_EQ(nullptr, bindings->transformBindings[1].targetObject);
        DestroyGenericBindings(bindings, allocator);
    }

    // Follows float, discrete and reference values from their defaults, through changed writes, to
    // the loss of a target. The wakes list of a holder records the notifications it received.
    TEST(SkeletonBinding, PropertyWritesTellEachChangedTargetOnceAndSkipDestroyedTargets)
    {
        ScopedAnimationServices scope(PropertyBindingServices());
        Scene scene;
        Transform& root = scene.Add("Rig", nullptr, true);
        Transform& other = scene.Add("Other", &root, true);
        PropertyHolder* a = Scene::Holder(root);
        PropertyHolder* b = Scene::Holder(other);
        a->wakes.clear();  // the wakes of their creation
        b->wakes.clear();
        // Set before the build, because the build reads the current values as defaults.
        a->speed = 1.5f;
        a->count = 4;
        a->reference = 77;
        ChainedAllocator allocator(8192, kMemTempAlloc);
        SetBuilder builder;
        // Float slots follow this order: 0 and 1 belong to the root's holder, 2 to the other
        // holder, and 3 has no target.
        builder.floats = {Property("", 1), Property("", 2), Property("Other", 1), Property("Missing", 1)};
        builder.discretes = {Property("", 4)};
        builder.pptrs = {Property("", 5)};
        // Discrete values and object references share the integer array: the count is integer 0
        // and the reference integer 1.
        builder.description = {{1, kFloatType, 0}, {2, kFloatType, 1}, {1, kFloatType, 2}, {1, kFloatType, 3}, {4, kIntType, 0}, {5, kIntType, 1}};
        // No avatar is passed, so paths are resolved against the scene hierarchy alone.
        AnimatorGenericBindings* bindings = BuildGenericBindings(builder.Build(0), root, nullptr, false, allocator);
        ASSERT_NE(nullptr, bindings);
        EXPECT_EQ(kUnbound, bindings->floatBindings[3].bindType) << "a path no transform has";
        ValueArray& values = *bindings->valueBinding->values;
        EXPECT_EQ(1.5f, values.m_FloatValues[0]) << "defaults are the current values";
        EXPECT_EQ(4, values.m_IntValues[0]);
        EXPECT_EQ(77, values.m_IntValues[1]);

        // Writing the defaults straight back must count as no change.
        WriteFloatBindings(*bindings, values);
        WriteDiscreteBindings(*bindings, values);
        WritePPtrBindings(*bindings, values);
        EXPECT_TRUE(a->wakes.empty()) << "unchanged values tell nobody";
        EXPECT_TRUE(b->wakes.empty());

        values.m_FloatValues[0] = 2.0f;
        values.m_FloatValues[1] = 3.0f;
        values.m_FloatValues[2] = 4.0f;
        WriteFloatBindings(*bindings, values);
        EXPECT_EQ(std::vector<int>{16}, a->wakes) << "two changed bindings of one target in a row: one wake";
        EXPECT_EQ(std::vector<int>{16}, b->wakes);
        EXPECT_EQ(3.0f, a->weight);
        values.m_IntValues[0] = 9;
        values.m_IntValues[1] = 12;
        WriteDiscreteBindings(*bindings, values);
        WritePPtrBindings(*bindings, values);
        EXPECT_EQ(9, a->count);
        EXPECT_EQ(12, a->reference);
        // The first wake came from the float write and the second from the count. The reference
        // was stored too, as checked above, but added none.
        EXPECT_EQ((std::vector<int>{16, 16}), a->wakes) << "a handler's write answers no change: no wake";

        // Deleting the holder clears the live binding at once, without a rebuild. The next write
        // must skip slot 2 instead of using a dangling pointer.
        Scene::DeleteHolder(other);
        EXPECT_EQ(kUnbound, bindings->floatBindings[2].bindType);
        EXPECT_EQ(nullptr, bindings->floatBindings[2].targetObject);
        values.m_FloatValues[2] = 5.0f;
        WriteFloatBindings(*bindings, values);
        // Slots 0 and 1 still hold the values already written, so the surviving holder is not
        // woken again and its count stays at 2.
        EXPECT_EQ(2u, a->wakes.size());
        DestroyGenericBindings(bindings, allocator);
    }

    // The setter returns whether the stored value changed, after conversion, and not whether the
    // float passed in was different.
    TEST(SkeletonBinding, BoundValuesConvertByKind)
    {
        float f = 0.0f;
        uint8_t flag = 0;
        int32_t integer = 0;
        // The curves here have neither a target object nor a handler, so only the conversion at
        // the address is tested.
        BoundCurve boolean{&flag, kBoundBool, nullptr, nullptr};
        // Rounds down to false, which the flag already holds, so no change is reported.
        EXPECT_FALSE(SetBoundFloatValue(boolean, 0.0005f));
        EXPECT_TRUE(SetBoundFloatValue(boolean, -0.5f));
        EXPECT_EQ(1u, flag);
        EXPECT_EQ(1.0f, GetBoundFloatValue(boolean));
        BoundCurve number{&integer, kBoundInt, nullptr, nullptr};
        EXPECT_TRUE(SetBoundFloatValue(number, 2.5f));
        EXPECT_EQ(3, integer);
        // 2.6 also rounds to 3, the value already stored, so this is no change although the float
        // differs from 2.5.
        EXPECT_FALSE(SetBoundFloatValue(number, 2.6f));
        EXPECT_TRUE(SetBoundFloatValue(number, -2.6f));
        EXPECT_EQ(-3, integer);
        struct Rounding
        {
            float value;
            int32_t stored;
        };
        // Halves round upwards, as in floor(value + 0.5): 2.5 gives floor(3.0) = 3 and -2.5 gives
        // floor(-2.0) = -2. NaN becomes 0, and values beyond the 32-bit range are clamped to its
        // ends.
        const Rounding rounding[] = {{2.5f, 3},  {-2.5f, -2}, {-0.4f, 0}, {0.49f, 0}, {std::nanf(""), 0},
                                     {1e10f, INT32_MAX}, {-1e10f, INT32_MIN}, {-2147483648.0f, INT32_MIN}};
        for (const Rounding& r : rounding)
        {
            // The result is ignored, because neighbouring cases can store the same integer: -0.4,
            // 0.49 and NaN all give 0.
            SetBoundFloatValue(number, r.value);
            EXPECT_EQ(r.stored, integer) << r.value;
        }
        // A flag is set when the magnitude is strictly above 0.001, whatever the sign: 0.001 and
        // -0.001 still give 0, while 0.0011 gives 1.
        const std::pair<float, uint8_t> flags[] = {{0.0005f, 0}, {-0.002f, 1}, {0.001f, 0}, {-0.001f, 0}, {0.0011f, 1}};
        for (const auto& [value, stored] : flags)
        {
            SetBoundFloatValue(boolean, value);
            EXPECT_EQ(stored, flag) << value;
        }
        BoundCurve real{&f, kBoundFloat, nullptr, nullptr};
        EXPECT_TRUE(SetBoundFloatValue(real, 0.25f));
        EXPECT_FALSE(SetBoundFloatValue(real, 0.25f));
        // A default curve is unbound: it reads as 0 and reports no change when written.
        EXPECT_EQ(0.0f, GetBoundFloatValue(BoundCurve()));
        EXPECT_FALSE(SetBoundFloatValue(BoundCurve(), 1.0f));
    }

    // Covers a hierarchy whose bones are not all present, where only direct children of the root
    // are matched: by node name first of all, or through the root bone of a skinned mesh. "Extra"
    // matches neither way and gets no entry.
    TEST(SkeletonBinding, TheExposedBuildMatchesNamesAndTheSkinnedRootBoneAndFlagsScaleBelowScaledNodes)
    {
        ScopedAnimationServices scope(PropertyBindingServices());
        Scene scene;
        Transform& root = scene.Add("Rig", nullptr, true);
        Transform& hips = scene.Add("Hips", &root);
        Transform& spine = scene.Add("Spine", &root, true);
        Transform& body = scene.Add("Body", &root);
        scene.Add("Extra", &root);
        scene.Add("Spine", &hips);  // not a direct child of the root
        Avatar* avatar = CreateObjectOfType<Avatar>();
        animationwriter::FillRig3(*avatar);
        ChainedAllocator allocator(8192, kMemTempAlloc);
        SkeletonBinding* skeleton = BindSkeletonToExposedTransforms(root, avatar->GetAvatarConstant(), allocator);
        ASSERT_NE(nullptr, skeleton);
        // The avatar's nodes are not bound in this build; the exposed list takes their place.
        EXPECT_EQ(0u, skeleton->nodeCount);
        ASSERT_EQ(3u, skeleton->exposedCount);
        EXPECT_EQ(&hips, skeleton->exposedTransforms[0].transform);
        EXPECT_EQ(1, skeleton->exposedTransforms[0].nodeIndex);
        EXPECT_EQ(&spine, skeleton->exposedTransforms[1].transform);
        EXPECT_EQ(2, skeleton->exposedTransforms[1].nameIndex);
        EXPECT_EQ(&body, skeleton->exposedTransforms[2].transform);
        EXPECT_EQ(-1, skeleton->exposedTransforms[2].nameIndex);
        EXPECT_EQ(2, skeleton->exposedTransforms[2].nodeIndex) << "the skinned mesh's root bone";

        SetBuilder builder;
        builder.transforms = {{NameID("Hips"), kBindScale}};
        builder.floats = {Property("Hips/Spine", 1), Property("Nowhere", 1)};
        builder.description = {{1, kFloatType, 0}, {1, kFloatType, 1}, {NameID("Hips"), kScaleType, 0}};
        AnimatorGenericBindings* bindings = BuildExposedGenericBindings(builder.Build(1), root, avatar->GetAvatarConstant(), *skeleton, false, allocator);
        ASSERT_NE(nullptr, bindings);
        // The hips' scale curve creates no transform binding here; it shows up only in the scale
        // flags below.
        EXPECT_EQ(0u, bindings->transformCount);
        ASSERT_EQ(3u, bindings->scaleFlagCount);
        // There is one flag per exposed transform, and "below" refers to the avatar's skeleton: in
        // the scene the exposed spine is a sibling of the hips. The body stays 0 although its root
        // bone is node 2.
        EXPECT_EQ((std::vector<uint8_t>{1, 1, 0}), std::vector<uint8_t>(bindings->scaleFlags, bindings->scaleFlags + 3))
            << "the scaled hips, the spine below them, the body has no name";
        // The path "Hips/Spine" leads to avatar node 2 and from there to the exposed "Spine" under
        // the root, not to the transform that really lies at that path and has no holder.
        EXPECT_EQ(Scene::Holder(spine), bindings->floatBindings[0].targetObject) << "found by the node's name";
        EXPECT_EQ(kUnbound, bindings->floatBindings[1].bindType) << "a path naming no avatar node stays unbound";
        DestroyGenericBindings(bindings, allocator);
        DestroySkeletonBinding(skeleton, allocator);
    }

    TEST(SkeletonBinding, WritingThePoseNormalisesRotationsAndLeavesScale)
    {
        Scene scene;
        Transform& root = scene.Add("Rig", nullptr);
        Transform& hips = scene.Add("Hips", &root);
        Transform& spine = scene.Add("Spine", &hips);
        hips.SetLocalScale(Vector3f(3, 3, 3));
        Avatar* avatar = CreateObjectOfType<Avatar>();
        // A human avatar is needed, since a generic one would bind no transforms and the write
        // would have nothing to reach.
        animationwriter::FillHumanRig3(*avatar);
        avatar->CheckConsistency();
        ChainedAllocator allocator(8192, kMemTempAlloc);
        SkeletonBinding* binding = BindSkeletonToHierarchy(root, avatar->GetAvatarConstant(), allocator);
        SkeletonPose* pose = NewSkeletonPose(3, allocator);
        pose->m_X[0].t = float3(9, 9, 9);
        pose->m_X[1].t = float3(1, 2, 3);
        // Has length 2, so it must be divided down to the identity, w = 1.
        pose->m_X[1].q = float4(0, 0, 0, 2);
        pose->m_X[1].s = float3(5, 5, 5);
        // Normalising this would give x = 1; it is too short for that and must fall back to the
        // identity.
        pose->m_X[2].q = float4(1e-16f, 0, 0, 0);
        WriteSkeletonPose(*binding, *pose, 1, 0);
        EXPECT_EQ(Vector3f(0, 0, 0), root.GetLocalPosition()) << "the first node is where writing starts";
        EXPECT_EQ(Vector3f(1, 2, 3), hips.GetLocalPosition());
        EXPECT_FLOAT_EQ(1.0f, hips.GetLocalRotation().w);
        // The pose asked for a scale of 5, but the transform keeps the 3 it was given above.
        EXPECT_EQ(Vector3f(3, 3, 3), hips.GetLocalScale());
        const Quaternionf q = spine.GetLocalRotation();
        EXPECT_EQ(0.0f, q.x) << "a length below 1e-15 gives the identity";
        EXPECT_EQ(1.0f, q.w);
        DestroySkeletonBinding(binding, allocator);
    }

    // The root can be left out of the general write and then written on its own, which the two
    // calls below do in that order.
    TEST(SkeletonBinding, TransformBindingsWriteTheirSlotsAndSkipTheExcludedTransform)
    {
        ScopedAnimationServices scope(PropertyBindingServices());
        Scene scene;
        Transform& root = scene.Add("Rig", nullptr);
        Transform& hips = scene.Add("Hips", &root);
        ChainedAllocator allocator(8192, kMemTempAlloc);
        SetBuilder builder;
        builder.transforms = {{0, kBindPosition}, {NameID("Hips"), kBindPosition}, {NameID("Hips"), kBindEulerRotation}, {NameID("Hips"), kBindScale}};
        // The Euler rotation binding is still described by a quaternion slot, so its value is
        // supplied as a quaternion.
        builder.description = {{0, kPositionType, 0}, {NameID("Hips"), kPositionType, 1}, {NameID("Hips"), kQuaternionType, 0}, {NameID("Hips"), kScaleType, 0}};
        AnimatorGenericBindings* bindings = BuildGenericBindings(builder.Build(4), root, nullptr, false, allocator);
        ValueArray& values = *bindings->valueBinding->values;
        values.m_PositionValues[0] = float3(7, 7, 7);
        values.m_PositionValues[1] = float3(1, 0, 0);
        values.m_QuaternionValues[0] = float4(0, 0, 0, 4);
        values.m_ScaleValues[0] = float3(2, 2, 2);
        WriteTransformBindings(*bindings, values, &root, 0);
        // The slot holds 7, 7, 7, but the root was named as the excluded transform.
        EXPECT_EQ(Vector3f(0, 0, 0), root.GetLocalPosition());
        EXPECT_EQ(Vector3f(1, 0, 0), hips.GetLocalPosition());
        EXPECT_FLOAT_EQ(1.0f, hips.GetLocalRotation().w);
        // Unlike the skeleton pose write, transform bindings do apply scale.
        EXPECT_EQ(Vector3f(2, 2, 2), hips.GetLocalScale());
        WriteRootTransform(*bindings, values, root, false, false);
        // The same slot that was skipped above now reaches the root.
        EXPECT_EQ(Vector3f(7, 7, 7), root.GetLocalPosition());
        DestroyGenericBindings(bindings, allocator);
    }
}
