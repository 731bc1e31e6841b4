// 200 legacy Animation components, each blending two looping clips of 20 transforms (a position and
// a rotation curve per transform) at weights 0.6 and 0.4, advanced by the legacy animation manager's
// update of its list at 60 Hz, against evaluating the same curves, blending them with the same
// weights and writing the transforms' local positions and rotations in a plain loop. The two are
// timed in alternating rounds of ten frames each (the calling thread's processor time) and the goal
// reads the median of the round pairs' ratios (the ratio of the best repetitions of each, measured apart,
// swung between two runs of a loaded machine).

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/AlternatingRounds.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/LegacyAnimation.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/AnimationWriter/LegacyClipWriter.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    constexpr int kComponents = 200;
    constexpr int kBones = 20;
    // Indexed like Scene::clips and the animation states: 0 is "walk", 1 is "run". Both paths take
    // their weights from here.
    constexpr float kWeights[2] = {0.6f, 0.4f};

    // Extends the object model environment with what the scene needs: the two transform change
    // dispatches, created first, and then the transform and animation classes.
    class LegacyBenchmarkEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideAnimationClassImplementations();
        }
    };

    // Names both the curve's path in the clip and the child object under the root. The two have to
    // be equal for a curve to find its transform.
    std::string BoneName(int b) { return "b" + std::to_string(b); }

    // Builds a two-second looping clip with nine keys per curve, at 0, 0.25 and so on up to 2
    // seconds. Curves are added in bone order, one position and one rotation curve per bone, and
    // BaselineFrame relies on that by using the bone number as the curve index. `phase` makes the
    // two clips differ, so that blending them has an effect.
    jorvane::AnimationClip* MakeClip(const char* name, float phase)
    {
        jorvane::AnimationClip* clip = CreateObjectOfType<jorvane::AnimationClip>();
        clip->SetName(name);
        for (int b = 0; b < kBones; ++b)
        {
            std::vector<std::pair<float, Vector3f>> positions;
            std::vector<std::pair<float, Quaternionf>> rotations;
            for (int k = 0; k <= 8; ++k)
            {
                const float t = float(k) * 0.25f;
                // Bone 3 at key 2 with phase 0, for example: t is 0.5, which gives (sin 3.5, cos
                // 1, 0.3), about (-0.351, 0.540, 0.3).
                positions.push_back({t, Vector3f(std::sin(t + phase + float(b)), std::cos(t * 2.0f + phase), float(b) * 0.1f)});
                rotations.push_back({t, EulerToQuaternion(Vector3f(0.1f * t + phase, 0.2f * float(b), 0.3f * t))});
            }
            animationwriter::AddPositionCurve(*clip, BoneName(b).c_str(), positions);
            animationwriter::AddRotationCurve(*clip, BoneName(b).c_str(), rotations);
        }
        animationwriter::FinishLegacyClip(*clip, jorvane::kWrapLoop);
        return clip;
    }

    // Both paths write the same transforms and advance the same `time`, so whichever round runs
    // next carries on from where the other stopped.
    struct Scene
    {
        jorvane::AnimationClip* clips[2];
        std::vector<Animation*> animations;
        std::vector<std::vector<Transform*>> bones;
        double time = 0.0;

        Transform& NewObject(const std::string& name, Transform* parent)
        {
            GameObject* go = CreateObjectOfType<GameObject>();
            go->SetName(name.c_str());
            Transform* t = CreateObjectOfType<Transform>();
            t->Reset();
            go->AddComponentInternal(t);
            go->Activate();
            // Roots are created without a parent. A failed SetParent is only printed, and the
            // object is still returned.
            if (parent != nullptr && !SetParent(*t, parent, 0))
                std::printf("the hierarchy could not be built\n");
            return *t;
        }

        Scene()
        {
            clips[0] = MakeClip("walk", 0.0f);
            clips[1] = MakeClip("run", 1.0f);
            dynamic_array<PPtr<jorvane::AnimationClip>> list(kMemTempAlloc);
            for (jorvane::AnimationClip* clip : clips)
                list.push_back(PPtr<jorvane::AnimationClip>(clip->GetInstanceID()));
            for (int c = 0; c < kComponents; ++c)
            {
                Transform& root = NewObject("root", nullptr);
                std::vector<Transform*> own;
                for (int b = 0; b < kBones; ++b)
                    own.push_back(&NewObject(BoneName(b), &root));
                bones.push_back(own);
                Animation* animation = CreateObjectOfType<Animation>();
                root.GetGameObject().AddComponentInternal(animation);
                // The states exist only once they have been built from the clip list, so the order
                // is clips, states, then weights. State s belongs to clip s because the list was
                // filled in that order.
                animation->SetClips(list);
                animation->BuildAnimationStates();
                for (int s = 0; s < 2; ++s)
                {
                    jorvane::AnimationState* state = animation->GetStateAtIndex(s);
                    state->SetEnabled(true);
                    state->SetWeight(kWeights[s]);
                }
                animations.push_back(animation);
            }
        }

        // What the step "PreLateUpdate/LegacyAnimationUpdate" does for its list, at the given time.
        void EngineFrame()
        {
            // UpdateAnimation is given the absolute time, not the step, so the pose depends on
            // `time` alone and main can repeat a moment by setting it back.
            time += 1.0 / 60.0;
            jorvane::GetLegacyAnimationManager()->GetNormalList().ForEach([&](Animation* animation) { animation->UpdateAnimation(time); });
        }

        void BaselineFrame()
        {
            time += 1.0 / 60.0;
            float wrapped[2];
            for (int s = 0; s < 2; ++s)
            {
                const std::pair<float, float> range = clips[s]->GetTimeRange();
                const double len = range.second - range.first;
                // Wraps the time into the clip's range. With a range of 0 to 2 and a time of 5.5,
                // floor(2.75) is 2 and the result is 5.5 - 4 = 1.5. The sum is done in double and
                // narrowed at the end, so a long run does not lose precision in the wrapped time.
                wrapped[s] = float(range.first + (time - range.first) - len * std::floor((time - range.first) / len));
            }
            const float total = kWeights[0] + kWeights[1];
            // 200 components, 20 bones, 2 clips and 2 curves make 16,000 curve evaluations a
            // frame.
            for (int c = 0; c < kComponents; ++c)
                for (int b = 0; b < kBones; ++b)
                {
                    Vector3f position(0, 0, 0);
                    // Starts at zero and not at the identity, since it collects a weighted sum.
                    // The dot product with zero is 0, so the first clip's rotation is added
                    // unflipped.
                    Quaternionf rotation(0, 0, 0, 0);
                    for (int s = 0; s < 2; ++s)
                    {
                        const float w = kWeights[s] / total;
                        position += clips[s]->GetPositionCurves()[size_t(b)].curve.EvaluateClamped(wrapped[s]) * w;
                        const Quaternionf q = clips[s]->GetRotationCurves()[size_t(b)].curve.EvaluateClamped(wrapped[s]);
                        // q and -q are the same rotation. Subtracting when the dot product is
                        // negative keeps both terms on the same side; otherwise they would partly
                        // cancel and the blend would turn the long way round.
                        rotation = Dot(rotation, q) < 0.0f ? rotation - q * w : rotation + q * w;
                    }
                    Transform& t = *bones[size_t(c)][size_t(b)];
                    t.SetLocalPositionWithoutNotification(position);
                    // A weighted sum of different unit quaternions is shorter than one, so it is
                    // normalized before it is written as a rotation.
                    t.SetLocalRotationWithoutNotification(Normalize(rotation));
                }
            // The setters above do not notify, so each hierarchy is queued once through its root
            // after all its bones are written: 200 calls, not one for each of 4,000 bones. The
            // root is reached as the first bone's parent, which requires at least one bone per
            // component.
            for (std::vector<Transform*>& own : bones)
                QueueHierarchyOf(*own.front()->GetParent());
        }
    };

    // The round functions take no arguments, so they reach the scene through this pointer. It
    // points to a local of main and is valid only while that scene lives.
    Scene* g_Scene = nullptr;

    constexpr int kFramesPerRound = 10;

    bool EngineRound()
    {
        for (int i = 0; i < kFramesPerRound; ++i)
            g_Scene->EngineFrame();
        return true;
    }

    bool PlainRound()
    {
        for (int i = 0; i < kFramesPerRound; ++i)
            g_Scene->BaselineFrame();
        return true;
    }
}

int main()
{
    if (!StartEngine(EngineStartProfile::kCore))
        return ReportUnmeasured("LegacyAnimation", 1.5, GoalBound::kAtMost);
    LegacyBenchmarkEnvironment environment;
    environment.SetUp();
    Scene scene;
    g_Scene = &scene;
    // Both paths must write the same pose.
    scene.EngineFrame();
    // Copied by value, because BaselineFrame overwrites the same transform. One bone of one
    // component stands for the whole scene, and only its position is compared.
    const Vector3f engine = scene.bones[7][5]->GetLocalPosition();
    // Takes back the step that EngineFrame added, so that BaselineFrame evaluates the same moment,
    // 1/60 of a second, and not the frame after it.
    scene.time -= 1.0 / 60.0;
    scene.BaselineFrame();
    const Vector3f plain = scene.bones[7][5]->GetLocalPosition();
    if (std::fabs(engine.x - plain.x) > 1e-4f || std::fabs(engine.y - plain.y) > 1e-4f || std::fabs(engine.z - plain.z) > 1e-4f)
    {
        std::printf("the engine's pose (%f, %f, %f) differs from the plain loop's (%f, %f, %f)\n", engine.x, engine.y, engine.z, plain.x, plain.y, plain.z);
        return ReportUnmeasured("LegacyAnimation", 1.5, GoalBound::kAtMost);
    }

    const AlternatingResult rounds = TimeAlternatingRounds(&EngineRound, &PlainRound, RoundClock::kThreadProcessor);
    PrintAlternatingRounds("legacy animation update against the plain blend loop, ten frames a round", rounds);
    const double ratio = rounds.ratio;
    if (std::isfinite(ratio))
    {
        std::printf("legacy animation update / plain blend loop, time for 200 components of 20 transforms: %.2fx\n",
                    ratio);
    }
    // The ratio is the engine's time over the plain loop's, so smaller is better: 1.2 ms against
    // 1.0 ms gives 1.2 and meets the goal. The name, limit and bound are repeated in the two early
    // returns above and have to agree with them.
    ReportGoal("LegacyAnimation", ratio, 1.5, GoalBound::kAtMost);
    g_Scene = nullptr;
    return 0;
}
