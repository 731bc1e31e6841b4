// The Animators' two evaluation passes over real Animators, animation outputs and clip playables: the
// blend of several outputs, culling (also by the renderers below an Animator), the fixed-step rows, root
// motion and its handlers, the clip events and the IK layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorEvaluation.h"
#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/SkinMatrices.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Tests/AnimatorRigFixture.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/AnimationWriter/AnimatorControllerWriter.h"
#include "Testing/AnimationWriter/ValueClipWriter.h"
#include "Testing/Harness/ScopedServices.h"

using namespace jorvane;

namespace
{
    typedef ScopedServices<AnimationServices, GetAnimationServices, InstallAnimationServices> PassesScopedAnimationServices;

    // "A" at (x + slope t, 0, 0) over one second, optionally looping, with the given events.
    void PassesFillPosition(AnimationClip& clip, float x, float slope, bool loop, const std::vector<std::pair<float, const char*>>& events = {})
    {
        animationwriter::MuscleClipDescription d;
        d.streamedCurveCount = 3;
        d.streamedWords = animationwriter::LinearStreamWords({x, 0.0f, 0.0f}, {slope, 0.0f, 0.0f});
        d.deltas = {{x, x + slope}, {0.0f, 0.0f}, {0.0f, 0.0f}};
        for (uint32_t i = 0; i < 3; ++i)
            d.binding.push_back({i, kFloatType, i});
        d.loopTime = loop;
        animationwriter::SetMuscleConstant(clip, d);
        clip.GetBindingConstant().genericBindings.push_back(animationwriter::MakeBinding("A", ClassID::Transform, 1u));
        for (const auto& [time, name] : events)
        {
            AnimationEvent event;
            event.time = time;
            event.functionName = name;
            event.intParameter = 7;
            clip.GetEvents().push_back(event);
        }
        clip.AwakeAfterLoad(kDidLoadFromDisk);
    }

    // A time manager on a test clock whose frames last `delta` seconds at the time scale.
    class PassesTimeScope
    {
    public:
        PassesTimeScope(float delta, float timeScale) : m_Services(Services())
        {
            time = CreateObjectOfType<TimeManager>();
            time->Reset();
            time->AwakeAfterLoad(AwakeFromLoadMode(0));
            time->ResetTime(true);
            time->SetTimeScale(timeScale);
            SetManagerInSlot(kTimeManagerSlot, time);
            // Past the first frame and the nominal one.
            for (int i = 0; i < 3; ++i)
            {
                Now() += delta;
                time->Update();
            }
        }
        ~PassesTimeScope()
        {
            SetManagerInSlot(kTimeManagerSlot, nullptr);
            DeleteEngineObject(time);
        }
        PassesTimeScope(const PassesTimeScope&) = delete;
        PassesTimeScope& operator=(const PassesTimeScope&) = delete;

        TimeManager* time = nullptr;

    private:
        static double& Now()
        {
            static double now = 100.0;
            return now;
        }
        static double Clock() { return Now(); }
        static PlayerLoopServices Services()
        {
            PlayerLoopServices services = GetPlayerLoopServices();
            services.getTimeSinceStartup = &Clock;
            return services;
        }
        ScopedServices<PlayerLoopServices, GetPlayerLoopServices, InstallPlayerLoopServices> m_Services;
    };

    // What the passes sent to the Animator's game object, in order.
    std::vector<std::string>& PassesLog()
    {
        static std::vector<std::string> log;
        return log;
    }

    // The test double of a script with "OnAnimatorMove" and "OnAnimatorIK" and of a body that
    // answers "OnAnimatorMoveBuiltin", registered as Rigidbody.
    class PassesReceiver : public Component
    {
    public:
        PassesReceiver(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        const TypeRecord* GetType() const override { return TYPEOF(Rigidbody); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Rigidbody); }
        uint32_t GetSupportedMessages() override
        {
            uint32_t mask = 0;
            if (implementsMove)
                mask |= 1u << kOnAnimatorMoveMessage.index;
            if (implementsIK)
                mask |= 1u << kOnAnimatorIKMessage.index;
            return mask;
        }

        bool implementsMove = false;
        bool implementsIK = false;
        bool handlesBuiltin = false;
        Vector3f builtinDelta{0.0f, 0.0f, 0.0f};
    };

    void PassesOnMove(Component* receiver, int, MessageData&)
    {
        if (static_cast<PassesReceiver*>(receiver)->implementsMove)
            PassesLog().push_back("OnAnimatorMove");
    }
    // Called inside "OnAnimatorIK" with the layer, as a script's IK code runs.
    std::function<void(int)>& PassesIKHook()
    {
        static std::function<void(int)> hook;
        return hook;
    }
    void PassesOnIK(Component* receiver, int, MessageData& data)
    {
        if (!static_cast<PassesReceiver*>(receiver)->implementsIK)
            return;
        PassesLog().push_back("OnAnimatorIK " + std::to_string(data.GetData<int>()));
        if (PassesIKHook())
            PassesIKHook()(data.GetData<int>());
    }
    void PassesOnBuiltin(Component* receiver, int, MessageData& data)
    {
        PassesReceiver* body = static_cast<PassesReceiver*>(receiver);
        RootMotionData* motion = data.GetData<RootMotionData*>();
        PassesLog().push_back("OnAnimatorMoveBuiltin");
        body->builtinDelta = motion->deltaPosition;
        if (body->handlesBuiltin)
            motion->handled = true;
    }

    // The deliveries of clip events: "<function> <int> on <target id> clip <clip id>".
    void PassesDeliver(AnimationEvent& event, Object* target, void*, void*, void* clipInformation)
    {
        const AnimatorClipInfo* info = static_cast<const AnimatorClipInfo*>(clipInformation);
        PassesLog().push_back(std::string(event.functionName.c_str()) + " " + std::to_string(event.intParameter) + " on " +
                              std::to_string(target->GetInstanceID()) + " clip " + std::to_string(info != nullptr ? info->clipInstanceID : -1));
    }

    AnimationSetBindings* PassesBuildBindings(const dynamic_array<PPtr<AnimationClip>>& clips, memory::Allocator& allocator)
    {
        return CreateAnimationSetBindings(clips, allocator);
    }
    AnimationServices PassesServices()
    {
        AnimationServices services = GetAnimationServices();
        services.createAnimationSetBindings = &PassesBuildBindings;
        services.deliverAnimationEvent = &PassesDeliver;
        return services;
    }

    // A root "Root" with an Animator and a child "A" under the director; outputs of other graphs
    // bind clip playables to the Animator.
    class PassesFixture : public ::testing::Test
    {
    protected:
        PassesFixture() : services(PassesServices()), ownJobs(!IsJobQueueCreated())
        {
            // The passes and the director's rows run their jobs on two workers.
            if (ownJobs)
                CreateJobQueue("Test Job System", "Worker Thread", 2);
            PassesLog().clear();
            PassesIKHook() = nullptr;
            CreateDirectorManager();
            scene = std::make_unique<Scene>();
            root = &scene->Add("Root", nullptr);
            bone = &scene->Add("A", root);
            for (Transform* t : {root, bone})
                t->GetGameObject().SetActiveFlagInternal(true);
        }
        void TearDown() override
        {
            if (animator != nullptr)
                animator->CleanupBeforeDelete();
            scene.reset();
            for (Object* object : assets)
                DeleteEngineObject(object);
            DropGraphs();
            DestroyDirectorManager();
            if (ownJobs)
                DestroyJobSystem();
        }

        // The Animator, set up by `configure` before it joins its (active) game object.
        Animator& AddAnimator(const std::function<void(Animator&)>& configure = {})
        {
            animator = CreateObjectOfType<Animator>();
            if (configure)
                configure(*animator);
            root->GetGameObject().AddComponentInternal(animator);
            return *animator;
        }
        template<class T>
        T* Keep(T* object)
        {
            assets.push_back(object);
            return object;
        }
        AnimationClip* Clip(float x, float slope = 0.0f, bool loop = false, const std::vector<std::pair<float, const char*>>& events = {})
        {
            AnimationClip* clip = Keep(CreateObjectOfType<AnimationClip>());
            PassesFillPosition(*clip, x, slope, loop, events);
            return clip;
        }
        PlayableGraph& NewGraph(const char* name)
        {
            PlayableGraph* graph = GetDirectorManager()->CreateGraph(name);
            graphs.push_back(graph);
            return *graph;
        }
        void DropGraphs()
        {
            for (PlayableGraph* graph : graphs)
                GetDirectorManager()->DestroyGraph(graph->GetHandle());
            GetDirectorManager()->ProcessCommands();
            graphs.clear();
            outputs.clear();
        }

        // A graph of its own whose output plays the clip on the Animator with the weight.
        AnimationPlayableOutput* Bind(AnimationClip* clip, float weight = 1.0f)
        {
            if (animator == nullptr)
                AddAnimator();
            PlayableGraph& graph = NewGraph("PassesGraph");
            AnimationClipPlayable* playable = graph.CreatePlayable<AnimationClipPlayable>();
            playable->SetClip(clip);
            AnimationPlayableOutput* output = AnimationPlayableOutput::Create(graph, "PassesOutput");
            output->SetWeight(weight);
            output->SetTarget(animator);
            EXPECT_TRUE(output->SetSourcePlayable(playable));
            outputs.push_back(output);
            return output;
        }

        // Advances the bound graphs by the step, then runs the asked passes over their outputs.
        void Frame(float step, bool pass1 = true, bool pass2 = true)
        {
            std::vector<PlayableOutput*> list;
            for (const AnimatorBoundOutput& bound : animator->boundOutputs)
                if (PlayableOutput* output = bound.output.Resolve())
                {
                    PlayableGraph* graph = output->GetGraph();
                    graph->IncrementFrameCounter();
                    graph->Traverse(kTraversalUpdate, 0, 0, false, step);
                    list.push_back(output);
                }
            UpdateAnimators(list.data(), int(list.size()), pass1, pass2, false);
        }

        float X() const { return bone->GetLocalPosition().x; }

        PassesReceiver* AddReceiver()
        {
            PassesReceiver* receiver = CreateObjectOfType<PassesReceiver>();
            root->GetGameObject().AddComponentInternal(receiver);
            return receiver;
        }

        PassesScopedAnimationServices services;
        bool ownJobs;
        std::unique_ptr<Scene> scene;
        Transform* root = nullptr;
        Transform* bone = nullptr;
        Animator* animator = nullptr;
        std::vector<Object*> assets;
        std::vector<PlayableGraph*> graphs;
        std::vector<AnimationPlayableOutput*> outputs;
    };

    // One output of weight 1 is evaluated in place; outputs of one Animator make one job whose
    // pose is their weighted blend (two jobs would leave the last output's pose).
    TEST_F(PassesFixture, OutputsOfOneAnimatorBlendByTheirWeightsInOneJob)
    {
        struct Case
        {
            std::vector<std::pair<float, float>> outputs;  // (clip x, weight)
            float x;
        };
        const Case cases[] = {{{{1.0f, 1.0f}}, 1.0f}, {{{1.0f, 0.5f}, {3.0f, 0.5f}}, 2.0f}, {{{1.0f, 0.25f}, {3.0f, 0.75f}}, 2.5f}};
        for (const Case& c : cases)
        {
            DropGraphs();
            for (const auto& [x, weight] : c.outputs)
                Bind(Clip(x), weight);
            Frame(0.1f);
            EXPECT_NEAR(c.x, X(), 1e-4f) << c.outputs.size() << " outputs";
        }
    }

    // Invisible in culling mode 1 the first pass still runs (the clip's events keep coming) while
    // the pose no longer reaches the Transforms; in mode 2 both passes stop.
    TEST_F(PassesFixture, CullingKeepsTheFirstPassInModeOneAndStopsBothInModeTwo)
    {
        Bind(Clip(0.0f, 1.0f, true, {{0.5f, "Half"}}));
        Frame(0.1f);
        EXPECT_NEAR(0.1f, X(), 1e-4f);

        animator->SetCullingMode(kAnimatorCullUpdateTransforms);
        animator->SetVisible(false);
        Frame(0.5f);
        EXPECT_NEAR(0.1f, X(), 1e-4f) << "no Transform is written";
        EXPECT_EQ(1u, PassesLog().size()) << "the state keeps running: the event at 0.5 fired";

        animator->SetCullingMode(kAnimatorCullCompletely);
        PassesLog().clear();
        Frame(1.0f);
        EXPECT_NEAR(0.1f, X(), 1e-4f);
        EXPECT_TRUE(PassesLog().empty());

        animator->SetVisible(true);
        Frame(0.1f);
        EXPECT_GT(X(), 0.1f) << "visible again, the pose is written";
    }

    // A script's "OnAnimatorMove" stops the built-in root motion; without one the body's handler
    // gets the step, and with zero velocities and no handler the Transform stays.
    TEST_F(PassesFixture, RootMotionGoesToTheScriptOrTheBodyAndZeroVelocitiesLeaveTheTransform)
    {
        AddAnimator([](Animator& a) { a.SetApplyRootMotion(true); });
        root->SetLocalPosition(Vector3f(0.0f, -1.0f, 0.0f));
        Bind(Clip(1.0f));
        PassesReceiver* receiver = AddReceiver();

        Frame(0.1f);
        EXPECT_EQ(std::vector<std::string>{"OnAnimatorMoveBuiltin"}, PassesLog());
        EXPECT_EQ(Vector3f(0.0f, -1.0f, 0.0f), root->GetLocalPosition()) << "zero velocities, nothing handled: untouched";

        PassesLog().clear();
        receiver->implementsMove = true;
        root->GetGameObject().UpdateSupportedMessages();
        Frame(0.1f);
        EXPECT_EQ(std::vector<std::string>{"OnAnimatorMove"}, PassesLog()) << "the script moves the object itself";
    }

    // A clip event inside the first pass's window reaches the Animator's game object with the
    // clip's information, once.
    TEST_F(PassesFixture, AClipEventReachesTheGameObjectThroughTheFirstPass)
    {
        AnimationClip* clip = Clip(0.0f, 1.0f, false, {{0.25f, "OnQuarter"}});
        Bind(clip);
        Frame(0.1f, true, false);
        EXPECT_TRUE(PassesLog().empty());
        Frame(0.2f, true, false);
        const std::string expected = "OnQuarter 7 on " + std::to_string(animator->GetInstanceID()) + " clip " + std::to_string(clip->GetInstanceID());
        EXPECT_EQ(std::vector<std::string>{expected}, PassesLog());
        Frame(0.2f, true, false);
        EXPECT_EQ(1u, PassesLog().size()) << "not again";
        EXPECT_TRUE(animator->animationEvents.empty());
    }

    // Set by a skinning job once it finished reading the pose; a clip event of the first pass reports
    // whether it had.
    std::atomic<bool>& PassesSkinningDone()
    {
        static std::atomic<bool> done{false};
        return done;
    }
    void PassesSlowSkinning(void*)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PassesSkinningDone() = true;
    }
    void PassesDeliverAfterSkinning(AnimationEvent& event, Object*, void*, void*, void*)
    {
        PassesLog().push_back(std::string(event.functionName.c_str()) + (PassesSkinningDone() ? " after skinning" : " during skinning"));
    }

    // A skinned mesh reads the Animator's pose in a job whose fence it leaves in the Animator's
    // skinning fence: the next first pass waits for it before it changes the pose.
    TEST_F(PassesFixture, TheFirstPassWaitsForTheSkinningFence)
    {
        AnimationServices deliver = GetAnimationServices();
        deliver.deliverAnimationEvent = &PassesDeliverAfterSkinning;
        PassesScopedAnimationServices scoped(deliver);
        Bind(Clip(0.0f, 1.0f, false, {{0.15f, "OnSecondFrame"}}));
        Frame(0.1f, true, false);
        PassesSkinningDone() = false;
        ScheduleJob(GetSkinningFence(*animator), &PassesSlowSkinning, nullptr);
        Frame(0.1f, true, false);
        EXPECT_EQ(std::vector<std::string>{"OnSecondFrame after skinning"}, PassesLog());
        EXPECT_TRUE(animator->skinningFence.IsEmpty()) << "waited and cleared";
    }

    // A completely culled Animator whose renderer becomes visible is brought up to date at once,
    // unless the frame's delta is 0.
    TEST_F(PassesFixture, CullingModeTwoEvaluatesInTheFrameItBecomesVisibleUnlessTheDeltaIsZero)
    {
        // (frame delta, time scale): a time scale of 0 gives a delta of 0.
        for (const auto& [frame, scale] : {std::pair<float, float>{0.1f, 1.0f}, std::pair<float, float>{0.1f, 0.0f}})
        {
            const float delta = frame * scale;
            SCOPED_TRACE(delta);
            PassesTimeScope time(frame, scale);
            ASSERT_FLOAT_EQ(delta, time.time->GetDeltaTime());
            bone->SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
            if (outputs.empty())
                Bind(Clip(5.0f));
            animator->SetCullingMode(kAnimatorCullCompletely);
            animator->SetVisible(false);
            animator->SetVisible(true);
            EXPECT_FLOAT_EQ(delta != 0.0f ? 5.0f : 0.0f, X());
        }
    }

    // Unscaled time: the first pass steps by the real frame's delta while the time scale is 0;
    // the other modes take the graph's (scaled) delta.
    TEST_F(PassesFixture, UnscaledTimeAdvancesAtTimeScaleZero)
    {
        PassesTimeScope time(0.1f, 0.0f);
        Bind(Clip(0.0f, 1.0f));
        const std::pair<int32_t, float> cases[] = {{kAnimatorUpdateUnscaledTime, 0.1f}, {kAnimatorUpdateNormal, 0.0f}};
        for (const auto& [mode, expected] : cases)
        {
            animator->SetUpdateMode(mode);
            Frame(0.0f, true, false);
            ASSERT_NE(nullptr, animator->avatarBindSet.dataSet);
            EXPECT_FLOAT_EQ(expected, animator->avatarBindSet.dataSet->deltaTime) << "mode " << mode;
        }
    }

    // An animate-physics Animator runs its first pass in the fixed update and its second after the
    // physics, once per fixed step; the frame's animation rows leave it alone.
    TEST_F(PassesFixture, AnimatePhysicsRunsInTheFixedRowsOncePerFixedStep)
    {
        DirectorManager& director = *GetDirectorManager();
        AddAnimator([](Animator& a) { a.SetUpdateMode(kAnimatorUpdateAnimatePhysics); });
        PlayableGraph& graph = NewGraph("PassesPhysics");
        graph.SetRow(kDirectorFixedUpdate);
        graph.SetTimeSource(kGraphTimeScaled);
        AnimationClipPlayable* playable = graph.CreatePlayable<AnimationClipPlayable>();
        playable->SetClip(Clip(0.0f, 1.0f));
        AnimationPlayableOutput* output = AnimationPlayableOutput::Create(graph, "PassesPhysicsOutput");
        output->SetTarget(animator);
        ASSERT_TRUE(output->SetSourcePlayable(playable));
        graph.Play();
        director.ProcessCommands();
        director.GetFixedClock().delta = 0.02f;
        // A row's step as the player loop runs it while the world plays.
        auto run = [&](int row) {
            director.ProcessCommands();
            director.UpdateRow(row);
            director.RunRowCallbacks(row);
        };
        std::vector<float> poses;
        for (int step = 0; step < 4; ++step)
        {
            SCOPED_TRACE(step);
            const float before = X();
            director.FixedSampleTime();
            run(kDirectorFixedUpdate);
            EXPECT_FLOAT_EQ(before, X()) << "the first pass writes no pose";
            run(kDirectorFixedUpdatePostPhysics);
            poses.push_back(X());
            run(kDirectorUpdateAnimationBegin);
            run(kDirectorUpdateAnimationEnd);
            EXPECT_FLOAT_EQ(poses.back(), X()) << "not in the frame's rows";
        }
        for (size_t i = 2; i < poses.size(); ++i)
            EXPECT_NEAR(0.02f, poses[i] - poses[i - 1], 1e-4f) << "one fixed step's worth, step " << i;
    }

    // Registered as MeshRenderer: a renderer that draws nothing, watched by the Animators above it.
    class P2Renderer : public Renderer
    {
    public:
        P2Renderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererTypeMeshRenderer, label, mode) {}
        const TypeRecord* GetType() const override { return TYPEOF(MeshRenderer); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshRenderer); }
    };

    // Renderers on game objects of their own below the Animator's.
    class P2CullingFixture : public PassesFixture
    {
    protected:
        void TearDown() override
        {
            // Renderers leave the renderer scene before the scene's hierarchy goes.
            while (!renderers.empty())
                DestroyRenderer(renderers.back(), true);
            PassesFixture::TearDown();
        }
        P2Renderer* AddRenderer(Transform& parent, const char* name)
        {
            Transform& holder = scene->Add(name, &parent);
            holder.GetGameObject().SetActiveFlagInternal(true);
            P2Renderer* renderer = CreateObjectOfType<P2Renderer>();
            holder.GetGameObject().AddComponentInternal(renderer);
            EXPECT_TRUE(renderer->IsInScene());
            renderers.push_back(renderer);
            return renderer;
        }
        // Takes the renderer off its game object and deletes it: deactivated first, as a destroyed
        // component is (it leaves the renderer scene), or deleted as it stands.
        void DestroyRenderer(P2Renderer* renderer, bool deactivateFirst)
        {
            renderers.erase(std::find(renderers.begin(), renderers.end(), renderer));
            GameObject& go = renderer->GetGameObject();
            for (size_t i = 0; i < go.GetComponentCount(); ++i)
                if (go.GetComponentPtrAtIndex(i) == renderer)
                {
                    go.GetComponentContainerInternal().erase(go.GetComponentContainerInternal().begin() + i);
                    break;
                }
            if (deactivateFirst)
                renderer->Deactivate(1);
            DeleteEngineObject(renderer);
        }
        std::vector<int32_t> Observed() const
        {
            std::vector<int32_t> ids(animator->observedRenderers.begin(), animator->observedRenderers.end());
            std::sort(ids.begin(), ids.end());
            return ids;
        }

        std::vector<P2Renderer*> renderers;
    };

    struct P2CullingCase
    {
        int32_t cullingMode;
        float timeScale;
    };
    void PrintTo(const P2CullingCase& c, std::ostream* os) { *os << "culling mode " << c.cullingMode << ", time scale " << c.timeScale; }
    class P2CullingModeTest : public P2CullingFixture, public ::testing::WithParamInterface<P2CullingCase>
    {
    };

    // The renderer below an Animator that culls decides its visibility: invisible while the renderer
    // is; the renderer becoming visible brings the pose up to date at once (the first pass too when
    // culled completely, as the root motion reaching the body shows), unless the frame's delta is 0;
    // the renderer becoming invisible stops the writing again.
    TEST_P(P2CullingModeTest, TheRendererBelowTheAnimatorDecidesItsVisibility)
    {
        const P2CullingCase c = GetParam();
        const bool culledCompletely = c.cullingMode == kAnimatorCullCompletely;
        PassesTimeScope time(0.1f, c.timeScale);
        P2Renderer* renderer = AddRenderer(*root, "Mesh");
        AddAnimator([&](Animator& a) {
            a.SetCullingMode(c.cullingMode);
            a.SetApplyRootMotion(true);
        });
        AddReceiver();
        Playable* source = Bind(Clip(5.0f))->GetSourcePlayable();
        EXPECT_EQ(std::vector<int32_t>{renderer->GetInstanceID()}, Observed());
        EXPECT_FALSE(animator->visible);
        Frame(0.1f);
        EXPECT_FLOAT_EQ(0.0f, X()) << "invisible: no pose";
        EXPECT_EQ(culledCompletely ? kPlayablePaused : kPlayablePlaying, source->GetPlayState());

        PassesLog().clear();
        renderer->BecameVisible();
        EXPECT_TRUE(animator->visible);
        EXPECT_EQ(kPlayablePlaying, source->GetPlayState());
        const bool evaluated = c.timeScale != 0.0f;
        EXPECT_FLOAT_EQ(evaluated ? 5.0f : 0.0f, X()) << "the second pass in the frame it becomes visible";
        EXPECT_EQ(culledCompletely && evaluated ? std::vector<std::string>{"OnAnimatorMoveBuiltin"} : std::vector<std::string>{}, PassesLog())
            << "the first pass as well when culled completely";

        renderer->BecameInvisible();
        EXPECT_FALSE(animator->visible);
        EXPECT_EQ(culledCompletely ? kPlayablePaused : kPlayablePlaying, source->GetPlayState());
        bone->SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
        Frame(0.1f);
        EXPECT_FLOAT_EQ(0.0f, X()) << "invisible again: no pose";
    }
    INSTANTIATE_TEST_SUITE_P(P2Culling, P2CullingModeTest,
                             ::testing::Values(P2CullingCase{kAnimatorCullUpdateTransforms, 1.0f}, P2CullingCase{kAnimatorCullCompletely, 1.0f},
                                               P2CullingCase{kAnimatorCullCompletely, 0.0f}));

    // A destroyed renderer leaves the observed list, whether it left the renderer scene first (and
    // became invisible) or was deleted while visible; the others keep deciding.
    TEST_F(P2CullingFixture, ADestroyedRendererLeavesTheObservedRenderers)
    {
        AddAnimator([](Animator& a) { a.SetCullingMode(kAnimatorCullUpdateTransforms); });
        for (bool deactivateFirst : {true, false})
        {
            SCOPED_TRACE(deactivateFirst ? "deactivated, then deleted" : "deleted");
            P2Renderer* first = AddRenderer(*root, "Mesh");
            P2Renderer* second = AddRenderer(*bone, "Tip");
            animator->SetupCulling();
            std::vector<int32_t> both{first->GetInstanceID(), second->GetInstanceID()};
            std::sort(both.begin(), both.end());
            ASSERT_EQ(both, Observed());
            first->BecameVisible();
            second->BecameVisible();
            second->BecameInvisible();
            EXPECT_TRUE(animator->visible) << "the first renderer is still visible";

            const int32_t survivor = second->GetInstanceID();
            DestroyRenderer(first, deactivateFirst);
            EXPECT_EQ(std::vector<int32_t>{survivor}, Observed());
            EXPECT_FALSE(animator->visible) << "the other renderer is not visible";
            second->BecameVisible();
            EXPECT_TRUE(animator->visible);

            DestroyRenderer(second, deactivateFirst);
            EXPECT_TRUE(Observed().empty());
            EXPECT_FALSE(animator->visible);
        }
    }

    // The kernels' human rig under an Animator whose controller plays a human clip on every layer.
    class PassesRigFixture : public PassesFixture
    {
    protected:
        void AddRigAnimator(AnimationClip* clip, uint32_t layers, uint32_t ikLayer, bool applyRootMotion = false)
        {
            for (Transform* node : rig.nodes)
                node->GetGameObject().SetActiveFlagInternal(true);
            AnimatorController* controller = Keep(CreateObjectOfType<AnimatorController>());
            animationwriter::FillLayeredController(*controller, clip->GetInstanceID(), layers, ikLayer);
            controller->AwakeAfterLoad(kDidLoadFromDisk);
            animator = CreateObjectOfType<Animator>();
            animator->SetAvatar(rig.avatar);
            animator->SetRuntimeAnimatorController(controller);
            animator->SetApplyRootMotion(applyRootMotion);
            rig.Root().AddComponentInternal(animator);
            receiver = CreateObjectOfType<PassesReceiver>();
            rig.Root().AddComponentInternal(receiver);
        }
        void ImplementIK()
        {
            receiver->implementsIK = true;
            rig.Root().UpdateSupportedMessages();
        }
        Vector3f HandPosition() const { return rig.Bone(human::kLeftHand).GetPosition(); }

        AnimatorRigFixture rig;
        PassesReceiver* receiver = nullptr;
    };

    // With IK on layer 2 of three, "OnAnimatorIK" comes once a frame with 2 (and with 0 only when
    // the evaluation asked for IK).
    TEST_F(PassesRigFixture, IKOnLayerTwoSendsOnAnimatorIKWithTwo)
    {
        AddRigAnimator(rig.spineClip, 3, 2);
        ImplementIK();
        ASSERT_EQ(1u, animator->controllerPlayables.size());
        Frame(0.1f);
        PassesLog().clear();
        Frame(0.1f);
        std::vector<std::string> expected;
        if (animator->avatarBindSet.dataSet->ikFlag)
            expected.push_back("OnAnimatorIK 0");
        expected.push_back("OnAnimatorIK 2");
        EXPECT_EQ(expected, PassesLog());
    }

    // The muscle clip bends the rig's spine by its limit; a hand goal set in "OnAnimatorIK" puts
    // the hand on it in the same frame.
    TEST_F(PassesRigFixture, TheMuscleClipBendsTheSpineAndAGoalSetNativelyPutsTheHandOnIt)
    {
        AddRigAnimator(rig.spineClip, 1, 0);
        ImplementIK();
        Frame(0.1f);
        Frame(0.1f);
        const Quaternionf bent = rig.Bone(human::kSpine).GetLocalRotation();
        const float4& rest = rig.DefaultLocal(human::kSpine).q;
        const float cosine = std::fabs(bent.x * rest.x + bent.y * rest.y + bent.z * rest.z + bent.w * rest.w);
        EXPECT_NEAR(float(M_PI) / 2.0f, 2.0f * std::acos(std::min(cosine, 1.0f)), 1e-3f) << "the spine turns by its limit";

        const Vector3f reached = HandPosition();
        const Vector3f goal = reached + Vector3f(0.05f, -0.1f, 0.1f);
        PassesIKHook() = [&](int layer) {
            if (layer != 0)
                return;
            HumanGoal& hand = animator->avatarBindSet.output->humanPoseIK->m_GoalArray[2];
            hand.m_X.t = float3(goal.x, goal.y, goal.z);
            hand.m_WeightT = 1.0f;
        };
        Frame(0.1f);
        const Vector3f hand = HandPosition();
        EXPECT_NEAR(goal.x, hand.x, 1e-2f);
        EXPECT_NEAR(goal.y, hand.y, 1e-2f);
        EXPECT_NEAR(goal.z, hand.z, 1e-2f);
    }

    // The walking clip's root motion moves the Animator's Transform by the step, unless a body
    // handles "OnAnimatorMoveBuiltin" (it is handed the same step).
    TEST_F(PassesRigFixture, BuiltinRootMotionMovesTheRootUnlessABodyHandlesIt)
    {
        AddRigAnimator(rig.walkClip, 1, 0, true);
        Transform& root = *rig.nodes[0];
        Frame(0.1f);
        const Vector3f start = root.GetPosition();
        Frame(0.1f);
        EXPECT_NEAR(0.1f, root.GetPosition().z - start.z, 1e-3f);
        EXPECT_NEAR(0.1f, animator->rootMotion.deltaPosition.z, 1e-3f);
        EXPECT_NEAR(1.0f, animator->rootMotion.velocity.z, 1e-3f);

        receiver->handlesBuiltin = true;
        const Vector3f handled = root.GetPosition();
        Frame(0.1f);
        EXPECT_EQ(handled, root.GetPosition()) << "the body moved the object itself";
        EXPECT_NEAR(0.1f, receiver->builtinDelta.z, 1e-3f);
    }
}

// Registered with the executable's environment.
void ProvideAnimatorEvaluationTestClasses()
{
    ProvideEngineClassImplementation(ClassID::Rigidbody, ConcreteClassImplementation<PassesReceiver>());
    ProvideRendererClassImplementation();
    ProvideEngineClassImplementation(ClassID::MeshRenderer, ConcreteClassImplementation<P2Renderer>());
    ProvideTimeManagerClassImplementation();
}

void RegisterAnimatorEvaluationTestHandlers()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(TYPEOF(Rigidbody), kOnAnimatorMoveMessage, &PassesOnMove, nullptr);
    table.RegisterHandler(TYPEOF(Rigidbody), kOnAnimatorIKMessage, &PassesOnIK, TYPEOF_BUILTIN(int));
    table.RegisterHandler(TYPEOF(Rigidbody), kOnAnimatorMoveBuiltinMessage, &PassesOnBuiltin, TYPEOF_BUILTIN(RootMotionData));
}
