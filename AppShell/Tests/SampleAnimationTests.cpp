// The player started on the sample bundle as main starts it (no test doubles) loads the sample's
// animator controller and rig with the scene's shared assets: the controller's clip list names the
// sample clip, and its wake linked the clip as a dependency so that the clip's changes reach it. The
// engine starts once per process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Animation/SkinMatrices.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinPreparation.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinRecord.h"
#include "Runtime/Graphics/Mesh/Tests/SkinnedMeshTestSupport.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Misc/ComponentRules/GameObjectUtility.h"
#include "Runtime/Misc/GenericPropertyBinding.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Testing/AnimationWriter/AnimationClipWriter.h"

namespace
{
    // Compares names exactly and returns the first match in collection order, or null when nothing
    // matches, so callers assert on the result before using it. Subclasses are collected too:
    // asking for Renderer finds the quad's own renderer type. The caller casts the result itself,
    // so the type passed in has to agree with that cast.
    Object* FindNamed(const TypeRecord* type, const char* name)
    {
        std::vector<Object*> objects;
        Object::CollectObjectsOfType(type, objects, false);
        for (Object* object : objects)
            if (std::strcmp(object->GetName(), name) == 0)
                return object;
        return nullptr;
    }

    // A constant clip of the "Body" renderer's blend-shape weight "Bulge" at 50.
    jorvane::AnimationClip* BulgeClip()
    {
        // The caller owns the clip and deletes it once no graph plays it.
        auto* clip = CreateObjectOfType<jorvane::AnimationClip>();
        clip->SetName("BulgeAtFifty");
        animationwriter::MuscleClipDescription d;
        d.constants = {50.0f};
        d.binding.push_back(animationwriter::ValueEntry{0, jorvane::kFloatType, 0});
        // Both values of the delta equal the single constant, 50, so the clip holds the weight
        // still and the result does not depend on how much time the frames advance.
        d.deltas = {jorvane::ValueDelta{50.0f, 50.0f}};
        animationwriter::SetMuscleConstant(*clip, d);
        // The path is relative to the Animator's object and the attribute ends in the blend
        // shape's name. Both are matched by text, so renaming the "Body" child or the mesh's
        // "Bulge" shape means changing this line as well.
        const jorvane::GenericBinding weight = jorvane::CreateGenericBinding("Body", TYPEOF(SkinnedMeshRenderer), 0, "blendShape.Bulge", false);
        EXPECT_EQ(20, weight.customType) << "the blend-shape handler takes the curve";
        clip->GetBindingConstant().genericBindings.push_back(weight);
        // Waking comes last, so that it sees the muscle constant and the binding list already
        // filled in.
        clip->AwakeAfterLoad(kDidLoadFromDisk);
        return clip;
    }

    // The CPU-skinned positions of the renderer.
    std::vector<Vector3f> SkinnedPositions(SkinnedMeshRenderer& renderer)
    {
        std::vector<Vector3f> positions;
        // The flags ask for skinning into the renderer's CPU buffer, without a vertex buffer, so
        // the result can be read here directly. When no record can be prepared the list stays
        // empty, and the caller's check of the vertex count fails.
        SkinRecord* record = PrepareSkin(renderer, kSkinPrepareNoVertexBuffer | kSkinPrepareCPUOutput, nullptr);
        if (record == nullptr)
            return positions;
        record->Skin();
        const dynamic_array<uint8_t>& out = renderer.GetSkinState().cpuOutput;
        // The stride is the size of one whole output vertex. It is read from the record, so the
        // record must not be released before this.
        const size_t stride = size_t(record->destinationStride);
        // The position is taken from the start of each vertex and the rest is stepped over. A zero
        // stride would never advance, so it skips the loop; the size test keeps the last read
        // inside the buffer. With a stride of 40 and 80 bytes of output, offsets 0 and 40 are
        // read, and 80 stops the loop because 80 + 12 exceeds 80.
        for (size_t offset = 0; stride != 0 && offset + sizeof(Vector3f) <= out.size(); offset += stride)
        {
            Vector3f p;
            // Copied rather than cast, since the output is a plain byte array.
            std::memcpy(&p, out.data() + offset, sizeof(p));
            positions.push_back(p);
        }
        SkinRecord::Release(record);
        return positions;
    }

    // An Animator whose clip drives the weight of "Bulge" on the skinned cylinder "Body" below it (bones
    // Bone0 to Bone2 at their bind places): the skinned vertices of the middle rings move out by the
    // first frame's 0.05, the others stay.
    void ExpectTheWeightClipMovesTheSkinnedVertices(WiredPlayer& player)
    {
        // A failed ASSERT in here returns from this helper only; the calling test carries on and
        // still terminates the player.
        const char* const animatorComponents[] = {"Transform", "Animator"};
        GameObject* rig = CreateGameObjectWithComponentsAndFlags("BulgeRig", true, 0, animatorComponents, 2);
        const char* const bodyComponents[] = {"Transform", "SkinnedMeshRenderer"};
        GameObject* body = CreateGameObjectWithComponentsAndFlags("Body", true, 0, bodyComponents, 2);
        ASSERT_TRUE(rig != nullptr && body != nullptr);
        Transform& rigTransform = *static_cast<Transform*>(rig->GetTransformComponent());
        // The body hangs directly below the Animator's object, which makes "Body" the whole path
        // the clip's binding needs.
        ASSERT_TRUE(SetParent(*static_cast<Transform*>(body->GetTransformComponent()), &rigTransform, 0));
        dynamic_array<int32_t> bones(kMemTempAlloc);
        Transform* parent = &rigTransform;
        // Each bone becomes the child of the one before, so the local offsets add up: Bone0 stands
        // at 0, Bone1 at one third of the cylinder's height and Bone2 at two thirds. The ids are
        // gathered in the same order, which is the order the mesh's bone indices refer to.
        for (int i = 0; i < 3; ++i)
        {
            const std::string name = "Bone" + std::to_string(i);
            const char* const boneComponents[] = {"Transform"};
            GameObject* bone = CreateGameObjectWithComponentsAndFlags(name.c_str(), true, 0, boneComponents, 1);
            ASSERT_NE(nullptr, bone);
            Transform& boneTransform = *static_cast<Transform*>(bone->GetTransformComponent());
            ASSERT_TRUE(SetParent(boneTransform, parent, 0));
            boneTransform.SetLocalPosition(Vector3f(0.0f, i == 0 ? 0.0f : kSkinCylinderHeight / 3.0f, 0.0f));
            bones.push_back(boneTransform.GetInstanceID());
            parent = &boneTransform;
        }
        Mesh* mesh = CreateObjectOfType<Mesh>();
        BuildSkinCylinderMesh(*mesh);
        auto* renderer = body->QueryComponent<SkinnedMeshRenderer>();
        ASSERT_NE(nullptr, renderer);
        renderer->SetMesh(mesh);
        renderer->SetBones(bones);
        renderer->SetRootBoneID(bones[0]);
        // Keeps the outcome from depending on whether a camera happens to see the cylinder.
        renderer->SetUpdateWhenOffscreen(true);
        // The baseline is taken before any graph exists, so the clip cannot have touched the
        // weight yet.
        const std::vector<Vector3f> rest = SkinnedPositions(*renderer);
        ASSERT_EQ(size_t(kSkinCylinderVertexCount), rest.size());

        auto* animator = rig->QueryComponent<Animator>();
        ASSERT_NE(nullptr, animator);
        jorvane::AnimationClip* clip = BulgeClip();
        // The clip reaches the renderer through a chain: the clip playable feeds the output, the
        // output targets the Animator, and the Animator writes the bound weight on the body below
        // it.
        PlayableGraph* graph = GetDirectorManager()->CreateGraph("BulgeGraph");
        auto* playable = graph->CreatePlayable<AnimationClipPlayable>();
        playable->SetClip(clip);
        AnimationPlayableOutput* output = AnimationPlayableOutput::Create(*graph, "BulgeOutput");
        output->SetTarget(animator);
        ASSERT_TRUE(output->SetSourcePlayable(playable));
        graph->Play();
        // Play only sets the graph going; the weight is written while the player runs its frames,
        // and each Fire of the display link drives one.
        for (int frame = 0; frame < 3; ++frame)
            player.Controller().DisplayLink()->Fire();
        EXPECT_EQ(50.0f, renderer->GetBlendShapeWeight(0)) << "the clip wrote the weight";

        const std::vector<Vector3f> bulged = SkinnedPositions(*renderer);
        ASSERT_EQ(rest.size(), bulged.size());
        // A ring has one vertex more than the cylinder has sides, so dividing a vertex index by
        // this number gives its ring.
        const int ring = kSkinCylinderSides + 1;
        // The samples are one vertex each on rings 0, 6 and 11 and two on ring 5, so both bulging
        // rings and both outer regions are covered. For example, 6 * ring + 3 divides back to ring
        // 6 and must have moved by 0.05, while vertex 0 must not have moved.
        for (int v : {0, 5 * ring, 5 * ring + 7, 6 * ring + 3, 11 * ring})
        {
            const bool middle = v / ring == 5 || v / ring == 6;
            EXPECT_NEAR(middle ? 0.05f : 0.0f, Magnitude(bulged[size_t(v)] - rest[size_t(v)]), 1e-4f) << "vertex " << v;
        }

        // Torn down from user to used: first the graph that refers to the Animator and the clip,
        // then the rig with its renderer, and last the mesh and the clip, which are not part of
        // the hierarchy.
        GetDirectorManager()->DestroyGraph(graph->GetHandle());
        EXPECT_TRUE(DestroyObjectChecked(rig, false));
        DeleteEngineObject(mesh);
        DeleteEngineObject(clip);
    }
}

// The checks go from the loaded assets to the bindings built from them, then to the registered
// handlers, and finally write real properties through those handlers. Scene values that are
// changed get put back, because the same player goes on running frames afterwards.
TEST(SampleAnimationTest, ThePlayerLoadsTheSampleControllerLinkedToItsClipAndTheSampleRig)
{
    RunInFreshProcess([&] {
        WiredPlayer player(VELTO_SAMPLE_ONE_SCENE_BUNDLE);
        ASSERT_TRUE(player.LaunchAndRunOneFrame());

        // The casts come before the null checks, which works because a null pointer stays null
        // through static_cast.
        auto* controller = static_cast<jorvane::AnimatorController*>(FindNamed(TYPEOF(AnimatorController), "SampleController"));
        auto* clip = static_cast<jorvane::AnimationClip*>(FindNamed(TYPEOF(AnimationClip), "SampleSpin"));
        ASSERT_NE(nullptr, controller) << "the scene's shared assets did not load the sample controller";
        ASSERT_NE(nullptr, clip);
        ASSERT_NE(nullptr, controller->GetControllerConstant(false)) << "the loaded constant passed its checks";
        EXPECT_EQ(2u, controller->GetControllerConstant(false)->m_StateMachineArray[0]->m_StateConstantCount);
        ASSERT_EQ(1u, controller->GetAnimationClips().size());
        EXPECT_EQ(clip, controller->GetAnimationClips()[0].Resolve());
        ASSERT_EQ(1u, controller->GetDependencies().size()) << "waking linked the clip";
        EXPECT_EQ(clip, controller->GetDependencies().GetPartnerOwner(0));

        // The player's start installed the set bindings: the clip's one curve is one float value.
        EXPECT_NE(nullptr, GetAnimationServices().createAnimationSetBindings);
        EXPECT_NE(nullptr, GetAnimationServices().bindGeneric);
        EXPECT_NE(nullptr, GetAnimationServices().bindPPtrGeneric);
        EXPECT_NE(nullptr, jorvane::GetGenericBindingCache()) << "made by the animation layer's start";
        jorvane::AnimationSetBindings* bindings = controller->GetAnimationSetBindings();
        ASSERT_NE(nullptr, bindings);
        EXPECT_EQ(1u, bindings->genericCount);
        EXPECT_EQ(0u, bindings->transformCount);
        ASSERT_NE(nullptr, bindings->animationSet);
        ASSERT_EQ(1u, bindings->animationSet->clipCount);
        EXPECT_EQ(clip, bindings->animationSet->clips[0].clip);
        ASSERT_NE(nullptr, bindings->animationSet->valueArrayConstant);
        ASSERT_EQ(1u, bindings->animationSet->valueArrayConstant->m_Count);
        EXPECT_EQ(uint32_t(jorvane::kFloatType), bindings->animationSet->valueArrayConstant->m_ValueArray[0].m_Type);
        // The clip's first curve maps to slot 0, the only slot in a value array whose count was
        // just checked to be 1.
        EXPECT_EQ(0, bindings->animationSet->clips[0].floatIndex[0]);

        auto* rig = static_cast<jorvane::Avatar*>(FindNamed(TYPEOF(Avatar), "SampleRig"));
        ASSERT_NE(nullptr, rig);
        ASSERT_NE(nullptr, rig->GetAvatarConstant());
        EXPECT_EQ(3u, rig->GetAvatarConstant()->GetAvatarNodeCount());

        // The module is published, and the engine classes' handlers are in the binding cache.
        ASSERT_NE(nullptr, GetIAnimation());
        // Both sides are compared as the interface type, since a pointer to the class and a
        // pointer to its base need not hold the same address.
        EXPECT_EQ(static_cast<IAnimation*>(jorvane::GetJorvaneAnimation()), GetIAnimation());
        EXPECT_NE(nullptr, dynamic_cast<jorvane::JorvaneAnimation*>(GetIAnimation()));
        jorvane::GenericBindingCache& cache = *jorvane::GetGenericBindingCache();
        // Looks for the exact pair of class and kind, and also wants a handler stored for that
        // kind. The search goes on past a class listed under another kind, which matters for
        // Renderer with its three kinds. Subclasses do not count as a match here.
        auto registered = [&cache](const TypeRecord* type, int kind) {
            for (size_t i = 0; i < cache.GetHandlerClassCount(); ++i)
                if (cache.GetHandlerClass(i) == type && cache.GetHandlerClassKind(i) == kind)
                    return cache.GetHandler(kind) != nullptr;
            return false;
        };
        EXPECT_TRUE(registered(TYPEOF(Renderer), 21));
        EXPECT_TRUE(registered(TYPEOF(Renderer), 22));
        EXPECT_TRUE(registered(TYPEOF(Renderer), 26));
        EXPECT_TRUE(registered(TYPEOF(MonoBehaviour), 24));
        EXPECT_TRUE(registered(TYPEOF(RectTransform), 28));
        EXPECT_TRUE(registered(TYPEOF(Light), 25));
        EXPECT_TRUE(registered(TYPEOF(SkinnedMeshRenderer), 20)) << "blend-shape weights";
        // Skinned meshes of optimized hierarchies take their matrices from the module's skin-matrix job,
        // and the exposed bones find their root bones through the renderers' meshes.
        EXPECT_EQ(&jorvane::RunSkinMatrixJob, GetAnimatorSkinMatrices());
        EXPECT_NE(nullptr, GetAnimationServices().rootBoneNameHash);
        EXPECT_EQ(static_cast<const IAnimationBinding*>(GetLightAnimationBinding()), cache.GetHandler(25));

        // The sample's light and quad animate through their handlers.
        auto* light = static_cast<Light*>(FindNamed(TYPEOF(Light), "Directional Light"));
        ASSERT_NE(nullptr, light);
        Transform& lightTransform = *static_cast<Transform*>(light->GetGameObject().GetTransformComponent());
        // An empty path means the very object whose transform is handed to Bind, here the light's
        // own.
        const jorvane::GenericBinding intensity = jorvane::CreateGenericBinding("", TYPEOF(Light), 0, "m_Intensity", false);
        EXPECT_EQ(25, intensity.customType);
        BoundCurve bound;
        // Bind returns the type of the bound value and fills in the target that the get and set
        // calls below work on.
        ASSERT_EQ(TYPEOF_BUILTIN(float), cache.Bind(intensity, lightTransform, bound));
        EXPECT_EQ(light, bound.targetObject);
        const float before = light->GetLightData().m_Intensity;
        (void)jorvane::SetBoundFloatValue(bound, 0.5f);
        EXPECT_EQ(0.5f, light->GetLightData().m_Intensity);
        EXPECT_EQ(0.5f, jorvane::GetBoundFloatValue(bound));
        (void)jorvane::SetBoundFloatValue(bound, before);

        auto* quad = static_cast<Renderer*>(FindNamed(TYPEOF(Renderer), "Quad"));
        ASSERT_NE(nullptr, quad);
        Transform& quadTransform = *static_cast<Transform*>(quad->GetGameObject().GetTransformComponent());
        // Made with the quad's concrete type instead of Renderer, to show that the lookup falls
        // back to the base class.
        const jorvane::GenericBinding sorting = jorvane::CreateGenericBinding("", quad->GetType(), 0, "m_SortingOrder", false);
        EXPECT_EQ(26, sorting.customType) << "a subclass takes its base's handler";
        ASSERT_NE(nullptr, cache.Bind(sorting, quadTransform, bound));
        const int16_t order = quad->GetSortingOrder();
        (void)jorvane::SetBoundFloatValue(bound, 3.4f);
        // The sorting order is a whole number, so the fraction of 3.4 is lost on the way in.
        EXPECT_EQ(3, quad->GetSortingOrder());
        (void)jorvane::SetBoundFloatValue(bound, float(order));

        // A rect transform's properties go through its table.
        const char* const components[] = {"RectTransform"};
        GameObject* panel = CreateGameObjectWithComponentsAndFlags("Panel", true, 0, components, 1);
        ASSERT_NE(nullptr, panel);
        // The panel was created with a RectTransform alone, so that component serves as the
        // object's transform and the checked cast must succeed.
        auto* rect = dynamic_engine_cast<RectTransform>(panel->GetTransformComponent());
        ASSERT_NE(nullptr, rect);
        const jorvane::GenericBinding width = jorvane::CreateGenericBinding("", TYPEOF(RectTransform), 0, "m_SizeDelta.x", false);
        EXPECT_EQ(28, width.customType);
        ASSERT_EQ(TYPEOF_BUILTIN(float), cache.Bind(width, *rect, bound));
        (void)jorvane::SetBoundFloatValue(bound, 120.0f);
        EXPECT_EQ(120.0f, rect->GetSizeDelta().x);
        EXPECT_EQ(120.0f, jorvane::GetBoundFloatValue(bound));
        EXPECT_TRUE(DestroyObjectChecked(panel, false));

        // Needs the player still running, as it creates a graph and fires further frames, so it
        // stands before Terminate.
        ExpectTheWeightClipMovesTheSkinnedVertices(player);

        EXPECT_TRUE(player.Terminate());
    });
}
