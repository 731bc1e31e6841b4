// 1,000 Animators on a generic rig of 16 bones (a chain below each Animator's game object), each in a
// running 0.25 s transition between the two looping clips of its controller, whose streamed curves
// move every bone's local position and rotation. The engine's path: the director's rows
// DirectorUpdateAnimationBegin (the graphs' traversal, which steps the state machines, then the first
// pass) and DirectorUpdateAnimationEnd (the second pass: the pose, blended, written back to the
// Transforms), the Animators' jobs on up to 3 worker threads (one fewer than the cores the process may
// use). The baseline: the same two clips sampled with
// EvaluateClip at the two states' times, blended with the transition's weight, and the local positions
// and rotations written into the same Transforms in a plain loop on the main thread. Each frame steps
// the clock by a hundredth of a millisecond, so the transition runs through the whole run; before
// the runs both must write the same pose. The two are timed in alternating rounds of one frame each
// (wall-clock time: the Animators' jobs run on the workers), for at least twenty seconds in blocks of
// about two, and the goal reads the median of round pairs in both orders: at most 1.5 times. The
// median of a second of frames that each ran the plain loop first (the workers asleep meanwhile)
// swung 1.8x between two runs of a loaded machine: the jobs keep both threads busy, so their time
// goes with how much of the two cores the machine gives the process, which moves over seconds.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/AlternatingRounds.h"
#include "Benchmarks/SpeedUpRuns.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/MuscleClip.h"
#include "Runtime/Animation/RuntimeMemory.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/AnimationWriter/AnimatorControllerWriter.h"
#include "Testing/AnimationWriter/AvatarWriter.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Testing/AnimationWriter/ValueClipWriter.h"

namespace
{
    constexpr int kAnimators = 1000;
    constexpr int kBones = 16;
    constexpr int kCurvesPerBone = 7;
    constexpr int kWorkers = 3;
    constexpr float kTransition = 0.25f;
    constexpr float kDelta = 1.0e-5f;
    constexpr double kGoal = 1.5;

    template<class T>
    T* MakeObject()
    {
        const TypeRecord* type = T::GetClassTypeRecord();
        return static_cast<T*>(ProduceObjectFromType(type, type, 0, kMemBaseObject, kCreateObjectDefault));
    }

    // Per bone a position and a rotation keyed every quarter second over the clip's second, the last
    // key equal to the first, so that the loop is seamless.
    std::vector<AnimationCurve> BoneCurves(float phase)
    {
        std::vector<AnimationCurve> curves(size_t(kBones * kCurvesPerBone));
        for (int b = 0; b < kBones; ++b)
            for (int k = 0; k <= 4; ++k)
            {
                const float t = 0.25f * float(k), angle = 0.3f * std::sin(6.2831853f * t + phase + 0.4f * float(b));
                const float values[kCurvesPerBone] = {0.05f * std::cos(6.2831853f * t + phase), 0.1f, 0.0f, 0.0f, 0.0f, std::sin(angle * 0.5f),
                                                      std::cos(angle * 0.5f)};
                for (int c = 0; c < kCurvesPerBone; ++c)
                    (void)curves[size_t(b * kCurvesPerBone + c)].AddKey(AnimationCurve::Keyframe(t, values[c]));
            }
        for (AnimationCurve& curve : curves)
            curve.SetLinearTangents();
        return curves;
    }

    jorvane::AnimationClip* MakeClip(const char* name, float phase, const std::vector<std::string>& paths)
    {
        const std::vector<AnimationCurve> curves = BoneCurves(phase);
        std::vector<const AnimationCurve*> pointers;
        for (const AnimationCurve& curve : curves)
            pointers.push_back(&curve);
        jorvane::AnimationClip* clip = MakeObject<jorvane::AnimationClip>();
        animationwriter::FillStreamedPoses(*clip, name, paths, pointers, 1.0f, true);
        clip->AwakeAfterLoad(kDidLoadFromDisk);
        return clip;
    }

    struct Character
    {
        Animator* animator = nullptr;
        std::vector<Transform*> bones;
        jorvane::ClipSamplingState states[2];
    };

    struct Scene
    {
        jorvane::AnimationClip* clips[2] = {};
        jorvane::AnimatorController* controller = nullptr;
        jorvane::Avatar* rig = nullptr;
        std::vector<GameObject*> objects;
        std::vector<Character> characters;
        std::vector<float> values[2];

        Transform& NewObject(const std::string& name, Transform* parent)
        {
            GameObject* go = MakeObject<GameObject>();
            go->SetName(name.c_str());
            Transform* t = MakeObject<Transform>();
            t->Reset();
            t->SetSerializedLocalValues(Vector3f(0, 0.1f, 0), Quaternionf::identity, Vector3f::one);
            go->AddComponentInternal(t);
            if (parent != nullptr && !SetParent(*t, parent, 0))
                std::printf("the hierarchy could not be built\n");
            objects.push_back(go);
            return *t;
        }

        Scene()
        {
            std::vector<std::string> names, paths;
            for (int b = 0; b < kBones; ++b)
            {
                names.push_back("b" + std::to_string(b));
                paths.push_back(b == 0 ? names.back() : paths.back() + "/" + names.back());
            }
            clips[0] = MakeClip("Walk", 0.0f, paths);
            clips[1] = MakeClip("Run", 1.0f, paths);
            controller = MakeObject<jorvane::AnimatorController>();
            animationwriter::FillCharacterController(*controller, clips[0]->GetInstanceID(), clips[1]->GetInstanceID(), kTransition, true);
            controller->SetMultiThreaded(true);
            controller->AwakeAfterLoad(kDidLoadFromDisk);
            rig = MakeObject<jorvane::Avatar>();
            animationwriter::FillChainRig(*rig, "Chain", names, std::vector<jorvane::float3>(size_t(kBones), jorvane::float3(0, 0.1f, 0)));
            rig->AwakeAfterLoad(kDidLoadFromDisk);
            for (int i = 0; i < 2; ++i)
                values[i].resize(size_t(kBones * kCurvesPerBone));

            characters.resize(kAnimators);
            for (Character& character : characters)
            {
                Transform& root = NewObject("Character", nullptr);
                Transform* parent = &root;
                for (int b = 0; b < kBones; ++b)
                {
                    parent = &NewObject(names[size_t(b)], parent);
                    character.bones.push_back(parent);
                }
                character.animator = MakeObject<Animator>();
                character.animator->Reset();
                character.animator->SetAvatar(rig);
                character.animator->SetRuntimeAnimatorController(controller);
                root.GetGameObject().AddComponentInternal(character.animator);
            }
            for (GameObject* go : objects)
                if (go->QueryComponent<Animator>() != nullptr)
                    go->Activate();
            GetDirectorManager()->ProcessCommands();
        }

        ~Scene()
        {
            // The roots go with their bones, each Animator taking its own graph down.
            for (Character& character : characters)
                if (!DestroyObjectChecked(&character.animator->GetGameObject(), true))
                    std::printf("a character could not be destroyed\n");
            GetDirectorManager()->ProcessCommands();
            for (Object* asset : {static_cast<Object*>(controller), static_cast<Object*>(rig), static_cast<Object*>(clips[0]),
                                  static_cast<Object*>(clips[1])})
                DeleteEngineObject(asset);
        }

        // What the player loop's two animation steps run for the Animators' rows.
        void EngineFrame()
        {
            DirectorManager& director = *GetDirectorManager();
            director.SampleTime();
            DirectorClock& clock = director.GetFrameClock();
            clock.delta = clock.unscaledDelta = kDelta;
            clock.timeScale = 1.0;
            for (int row : {kDirectorUpdateAnimationBegin, kDirectorUpdateAnimationEnd})
            {
                director.ProcessCommands();
                director.UpdateRow(row);
                director.RunRowCallbacks(row);
            }
        }

        // The state machine of the Animator's only layer.
        static const jorvane::StateMachineMemory* Machine(const Character& character)
        {
            AnimatorControllerPlayable* playable = character.animator->GetControllerPlayable();
            return playable != nullptr ? playable->GetLayerStateMachineMemory(0) : nullptr;
        }

        // The two clips sampled at the states' times (in their loop), blended with the transition's
        // weight, written into each character's bones.
        void BaselineFrame(float currentTime, float nextTime, float weight)
        {
            const float times[2] = {currentTime - std::floor(currentTime), nextTime - std::floor(nextTime)};
            for (Character& character : characters)
            {
                for (int s = 0; s < 2; ++s)
                    jorvane::EvaluateClip(*clips[s]->GetMuscleConstant()->m_Clip, character.states[s], times[s], values[s].data());
                for (int b = 0; b < kBones; ++b)
                {
                    const float* a = values[0].data() + b * kCurvesPerBone;
                    const float* n = values[1].data() + b * kCurvesPerBone;
                    const Vector3f position(a[0] + (n[0] - a[0]) * weight, a[1] + (n[1] - a[1]) * weight, a[2] + (n[2] - a[2]) * weight);
                    const float sign = a[3] * n[3] + a[4] * n[4] + a[5] * n[5] + a[6] * n[6] < 0.0f ? -1.0f : 1.0f;
                    const float wa = 1.0f - weight, wn = weight * sign;
                    const Quaternionf rotation(a[3] * wa + n[3] * wn, a[4] * wa + n[4] * wn, a[5] * wa + n[5] * wn, a[6] * wa + n[6] * wn);
                    Transform& t = *character.bones[size_t(b)];
                    t.SetLocalPositionWithoutNotification(position);
                    t.SetLocalRotationWithoutNotification(Normalize(rotation));
                }
                QueueHierarchyOf(*character.bones.front()->GetParent());
            }
        }
    };

    Scene* g_Scene = nullptr;

    // One frame of the director's two animation rows; a failure once the last Animator has left its
    // transition (the frames would no longer blend).
    bool EngineRound()
    {
        g_Scene->EngineFrame();
        const jorvane::StateMachineMemory* machine = Scene::Machine(g_Scene->characters.back());
        if (machine == nullptr || !machine->m_InTransition)
        {
            std::printf("the last Animator is no longer in its transition\n");
            return false;
        }
        return true;
    }

    // One frame of the plain loop at the times the engine's next frame samples.
    bool BaselineRound()
    {
        const jorvane::StateMachineMemory* machine = Scene::Machine(g_Scene->characters.front());
        if (machine == nullptr)
            return false;
        g_Scene->BaselineFrame(machine->m_CurrentStatePreviousTime + kDelta, machine->m_NextStatePreviousTime + kDelta,
                               machine->m_TransitionTime + kDelta / kTransition);
        return true;
    }

    // Starts every transition, then checks that the engine's pose is the baseline's: every Animator
    // in its transition, and a bone of the last character where the plain loop puts it.
    bool StartTransitionsAndCompare(Scene& scene)
    {
        scene.EngineFrame();
        for (Character& character : scene.characters)
            (void)character.animator->SetTrigger(animationwriter::NameID("Bend"));
        scene.EngineFrame();
        scene.EngineFrame();
        for (const Character& character : scene.characters)
        {
            const jorvane::StateMachineMemory* machine = Scene::Machine(character);
            if (machine == nullptr || !machine->m_InTransition)
            {
                std::printf("an Animator did not start its transition\n");
                return false;
            }
        }
        const jorvane::StateMachineMemory& machine = *Scene::Machine(scene.characters.back());
        Transform& bone = *scene.characters.back().bones[size_t(kBones / 2)];
        const Quaternionf engine = bone.GetLocalRotation();
        const Vector3f engineAt = bone.GetLocalPosition();
        scene.BaselineFrame(machine.m_CurrentStatePreviousTime, machine.m_NextStatePreviousTime, machine.m_TransitionTime);
        const Quaternionf plain = bone.GetLocalRotation();
        const Vector3f plainAt = bone.GetLocalPosition();
        const float difference = std::fabs(engine.x - plain.x) + std::fabs(engine.y - plain.y) + std::fabs(engine.z - plain.z) +
                                 std::fabs(engine.w - plain.w) + std::fabs(engineAt.x - plainAt.x) + std::fabs(engineAt.y - plainAt.y) +
                                 std::fabs(engineAt.z - plainAt.z);
        if (!(difference < 1e-3f) || machine.m_TransitionTime <= 0.0f || machine.m_TransitionTime >= 1.0f)
        {
            std::printf("the engine's pose (%f, %f, %f, %f at %f, %f, %f) differs from the plain loop's (%f, %f, %f, %f at %f, %f, %f), "
                        "transition at %f\n",
                        engine.x, engine.y, engine.z, engine.w, engineAt.x, engineAt.y, engineAt.z, plain.x, plain.y, plain.z, plain.w, plainAt.x,
                        plainAt.y, plainAt.z, machine.m_TransitionTime);
            return false;
        }
        return true;
    }
}

int main()
{
    // The engine as the player starts it, without data, with a job queue of up to 3 workers.
    if (!StartEngine(EngineStartProfile::kEngine))
        return 1;
    if (!IsJobQueueCreated())
        CreateJobQueue("Velto Job System", "Worker Thread", WorkersOnUsableCores(kWorkers));
    bool ok = false;
    {
        Scene scene;
        g_Scene = &scene;
        if (StartTransitionsAndCompare(scene))
        {
            const AlternatingPlan plan{.roundsPerBlock = 200, .minSeconds = 20.0, .maxSeconds = 50.0, .steady = 1.1};
            const AlternatingResult rounds = TimeAlternatingRounds(&EngineRound, &BaselineRound, RoundClock::kWall, plan);
            const int workers = GetJobQueueThreadCount();
            PrintAlternatingRounds("the two animation rows against the plain blend loop, one frame a round", rounds);
            if (std::isfinite(rounds.ratio))
                std::printf("1,000 Animators of 16 bones in a transition: the two animation rows on %d workers + main thread (%d cores) %.0f us, the "
                            "plain blend loop %.0f us (median frames): the rows take %.2fx the loop's time (the median of the round pairs)\n",
                            workers, benchmark_goal::UsableCores(), 1e6 * rounds.firstSeconds, 1e6 * rounds.secondSeconds, rounds.ratio);
            ReportGoal(WorkersGoalName("Animator", workers), rounds.ratio, kGoal, GoalBound::kAtMost);
            ok = std::isfinite(rounds.ratio);
        }
        g_Scene = nullptr;
    }
    return ok ? 0 : 1;
}
