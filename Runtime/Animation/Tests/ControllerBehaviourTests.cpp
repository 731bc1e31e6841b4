// The controller playable's state-machine behaviours with the managed runtime: the copies it makes
// (shared classes excepted), the messages that reach a behaviour declared with four or three
// parameters through the playable's sender, a behaviour whose Awake resets the Animator, and a
// behaviour's OnStateMove taking the place of the Animator's built-in root motion in the first pass.
// The behaviours are declared here, in "ControllerBehaviours.dll"; the Animator's class registration
// checks their message methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorEvaluation.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/StateMachineMessages.h"
#include "Runtime/Animation/Tests/AnimatorTestServices.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/AnimationWriter/AnimatorControllerWriter.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Testing/AnimationWriter/ValueClipWriter.h"

using namespace jorvane;
using animationwriter::NameID;

namespace
{
    constexpr const char* kAcpBehaviourAssembly = "ControllerBehaviours.dll";

    // The managed records the messages pass by value.
    struct AcpStateInfo
    {
        int32_t name, path, fullPath;
        float normalizedTime, length, speed, speedMultiplier;
        int32_t tag, loop;
    };
    struct AcpPlayableHandle
    {
        void* node;
        uint32_t version;
    };

    class AcpStateLogger : public VeltoEngine::ScriptableObject
    {
    };
    class AcpSharedLogger : public VeltoEngine::ScriptableObject
    {
    };
    class AcpResettingBehaviour : public VeltoEngine::ScriptableObject
    {
    };

    std::vector<std::string>& AcpReceived()
    {
        static std::vector<std::string> received;
        return received;
    }
    std::string AcpDescribe(const char* message, VeltoEngine::Object* animator, const AcpStateInfo& info, int32_t layer)
    {
        return std::string(message) + (animator != nullptr ? " animator" : " none") + (uint32_t(info.fullPath) == NameID("Base.Jump") ? " Jump" : " other") +
               " layer " + std::to_string(layer);
    }
    void AcpOnStateEnter(AcpStateLogger*, VeltoEngine::Object* animator, AcpStateInfo info, int32_t layer, AcpPlayableHandle playable)
    {
        AcpReceived().push_back(AcpDescribe("OnStateEnter", animator, info, layer) + (playable.node != nullptr ? " playable" : " no playable"));
    }
    void AcpOnStateUpdate(AcpStateLogger*, VeltoEngine::Object* animator, AcpStateInfo info, int32_t layer)
    {
        AcpReceived().push_back(AcpDescribe("OnStateUpdate", animator, info, layer));
    }
    void AcpOnStateExit(AcpStateLogger*, VeltoEngine::Object* animator, AcpStateInfo info, int32_t layer, AcpPlayableHandle playable)
    {
        AcpReceived().push_back(AcpDescribe("OnStateExit", animator, info, layer) + (playable.node != nullptr ? " playable" : " no playable"));
    }

    // The controller whose behaviour list the resetting behaviour's Awake empties, as an Animator reset
    // from a behaviour's Awake does.
    AnimatorController*& AcpResetTarget()
    {
        static AnimatorController* controller = nullptr;
        return controller;
    }
    void AcpResettingAwake(AcpResettingBehaviour*)
    {
        if (AcpResetTarget() != nullptr)
            AcpResetTarget()->GetBehaviourList().clear();
    }

    // What the first pass's root motion reached: a behaviour's "OnStateMove" and the built-in root
    // motion's "OnAnimatorMoveBuiltin" to the Animator's game object.
    std::vector<std::string>& P2Moves()
    {
        static std::vector<std::string> moves;
        return moves;
    }
    class P2MovingBehaviour : public VeltoEngine::ScriptableObject
    {
    };
    void P2OnStateMove(P2MovingBehaviour*, VeltoEngine::Object* animator, AcpStateInfo info, int32_t layer)
    {
        P2Moves().push_back(AcpDescribe("OnStateMove", animator, info, layer));
    }

    managed::Class* g_AcpStateLogger = nullptr;
    managed::Class* g_P2MovingBehaviour = nullptr;
    managed::Class* g_AcpSharedLogger = nullptr;
    managed::Class* g_AcpResetting = nullptr;

    void AcpDeclareBehaviours(managed::Image* image)
    {
        using namespace managed;
        Image* animation = ImageFromName("VeltoEngine.AnimationModule.dll");
        Class* stateMachineBehaviour = ClassFromName(animation, "VeltoEngine", "StateMachineBehaviour");
        Class* stateInfo = ClassFromName(animation, "VeltoEngine", "AnimatorStateInfo");
        Class* playable = ClassFromName(animation, "VeltoEngine.Animations", "AnimatorControllerPlayable");
        Class* animator = ClassFromName(animation, "VeltoEngine", "Animator");
        // Their C++ forms, standing for the module's AnimatorStateInfo and AnimatorControllerPlayable.
        DeclareValueType<AcpStateInfo>(image, "Acp", "StateInfo");
        DeclareValueType<AcpPlayableHandle>(image, "Acp", "PlayableHandle");
        auto logger = DeclareClass<AcpStateLogger>(image, "Acp", "StateLogger", stateMachineBehaviour);
        logger.InstanceMethod<&AcpOnStateEnter>("OnStateEnter").Param(0, animator).Param(1, stateInfo).Param(3, playable);
        logger.InstanceMethod<&AcpOnStateUpdate>("OnStateUpdate").Param(0, animator).Param(1, stateInfo);
        logger.InstanceMethod<&AcpOnStateExit>("OnStateExit").Param(0, animator).Param(1, stateInfo).Param(3, playable);
        g_AcpStateLogger = logger.Get();
        auto shared = DeclareClass<AcpSharedLogger>(image, "Acp", "SharedLogger", stateMachineBehaviour);
        shared.Attribute(ClassFromName(animation, "VeltoEngine", "SharedBetweenAnimatorsAttribute"));
        g_AcpSharedLogger = shared.Get();
        auto resetting = DeclareClass<AcpResettingBehaviour>(image, "Acp", "Resetting", stateMachineBehaviour);
        resetting.InstanceMethod<&AcpResettingAwake>("Awake");
        g_AcpResetting = resetting.Get();
        auto moving = DeclareClass<P2MovingBehaviour>(image, "Acp", "MovingBehaviour", stateMachineBehaviour);
        moving.InstanceMethod<&P2OnStateMove>("OnStateMove").Param(0, animator).Param(1, stateInfo);
        g_P2MovingBehaviour = moving.Get();
    }

    class AcpControllerBehaviourTest : public ScriptComponentTest
    {
    protected:
        AcpControllerBehaviourTest() : ScriptComponentTest({kAcpBehaviourAssembly, "VeltoEngine.AnimationModule.dll"}) {}
        void SetUp() override
        {
            static const bool declared = (managed::RegisterImageContents(kAcpBehaviourAssembly, &AcpDeclareBehaviours), true);
            (void)declared;
            ScriptComponentTest::SetUp();
            AcpReceived().clear();
        }
        void TearDown() override
        {
            graph.DestroyAll();
            AcpResetTarget() = nullptr;
            ScriptComponentTest::TearDown();
        }

        // "Player" with the behaviour on its "Jump" state.
        AnimatorController* Player(MonoBehaviour* behaviour)
        {
            AnimatorController* controller = CreateObjectOfType<AnimatorController>();
            controller->SetName("Player");
            animationwriter::FillPlayerController(*controller, 0, 0, behaviour->GetInstanceID());
            return controller;
        }
        AnimatorControllerPlayable* MakePlayable(AnimatorController* controller)
        {
            AnimatorControllerPlayable* playable = graph.CreatePlayable<AnimatorControllerPlayable>();
            playable->SetController(controller);
            return playable;
        }

        // The evaluation passes' dispatch of the masks given (the passes send 7 after the first pass).
        static void Dispatch(const AnimatorControllerPlayable& playable, uint32_t mask)
        {
            const StateMachineOutput& output = *playable.GetStateMachineOutput(0);
            AnimatorStateInfo info;
            if ((output.currentMessages & mask) != 0 &&
                playable.GetAnimatorStateInfo(0, output.transitionCompleted ? kAnimatorExitState : kAnimatorCurrentState, info))
                for (uint32_t bit = 1; bit <= 4; bit <<= 1)
                    if ((output.currentMessages & mask & bit) != 0)
                        (void)SendStateMessage(playable.GetMessageContext(), info, 0, bit);
            if ((output.nextMessages & mask) != 0 &&
                playable.GetAnimatorStateInfo(0, output.transitionCompleted ? kAnimatorCurrentState : kAnimatorNextState, info))
                for (uint32_t bit = 1; bit <= 4; bit <<= 1)
                    if ((output.nextMessages & mask & bit) != 0)
                        (void)SendStateMessage(playable.GetMessageContext(), info, 0, bit);
        }
        void Frame(AnimatorControllerPlayable& playable)
        {
            playable.UpdateControllerFrame(0.1f);
            Dispatch(playable, kStateMessageEnter | kStateMessageExit | kStateMessageUpdate);
        }

        PlayableGraph graph{"ControllerBehaviourTests"};
    };

    // Each playable gets its own copy of the behaviour, hidden; the messages of "Jump" reach the copy,
    // with the playable's handle where the method takes it.
    TEST_F(AcpControllerBehaviourTest, TheBehavioursCopyReceivesEnterUpdateAndExitWithFourOrThreeParameters)
    {
        MonoBehaviour* original = AddScript(nullptr, g_AcpStateLogger);
        AnimatorController* controller = Player(original);
        AnimatorControllerPlayable* playable = MakePlayable(controller);
        ASSERT_TRUE(playable->IsValid());
        ASSERT_TRUE(playable->HasBehaviours());
        ASSERT_EQ(1u, playable->GetBehaviourInstanceIDs().size());
        const int32_t copyID = playable->GetBehaviourInstanceIDs()[0];
        EXPECT_NE(original->GetInstanceID(), copyID) << "a copy per playable";
        MonoBehaviour* copy = dynamic_cast<MonoBehaviour*>(ResolveInstanceID(copyID));
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(61, copy->GetHideFlags());
        EXPECT_EQ(g_AcpStateLogger, copy->GetClass());
        // The messages go out for the Animator the playable is bound to.
        Animator* owner = CreateObjectOfType<Animator>();
        AnimationEvaluationBinding binding;
        binding.animator = static_cast<Object*>(owner);
        playable->AllocateEvaluationMemory(binding);
        EXPECT_EQ(owner, playable->GetMessageContext().owner);

        // Idle goes to Run, then the trigger sends the any-state transition to Jump.
        Frame(*playable);
        Frame(*playable);
        ASSERT_TRUE(AcpReceived().empty()) << "no behaviour on Idle or Run";
        ASSERT_EQ(uint32_t(kParameterDone), playable->SetTrigger(NameID("Jump")));
        Frame(*playable);
        Frame(*playable);
        // Jump's exit time 0.75 of its 1 s at 0.1 s a frame, then a 0.1 s transition back to Idle.
        for (int frame = 0; frame < 12; ++frame)
            Frame(*playable);
        ASSERT_GE(AcpReceived().size(), 3u);
        EXPECT_EQ("OnStateEnter animator Jump layer 0 playable", AcpReceived().front());
        EXPECT_EQ("OnStateUpdate animator Jump layer 0", AcpReceived()[1]);
        EXPECT_EQ("OnStateExit animator Jump layer 0 playable", AcpReceived().back());
        for (size_t i = 1; i + 1 < AcpReceived().size(); ++i)
            EXPECT_EQ("OnStateUpdate animator Jump layer 0", AcpReceived()[i]) << i;

        AcpReceived().clear();
        Dispatch(*playable, kStateMessageUpdate);
        playable->ReleaseBehaviours();
        EXPECT_FALSE(playable->HasBehaviours());
        EXPECT_EQ(nullptr, ResolveInstanceID(copyID)) << "the copy goes with the playable's list";
        EXPECT_EQ(original, ResolveInstanceID(original->GetInstanceID())) << "the controller's behaviour stays";
    }

    TEST_F(AcpControllerBehaviourTest, ASharedBehaviourIsUsedAsItIsAndSurvivesTheRelease)
    {
        MonoBehaviour* shared = AddScript(nullptr, g_AcpSharedLogger);
        AnimatorControllerPlayable* first = MakePlayable(Player(shared));
        ASSERT_EQ(1u, first->GetBehaviourInstanceIDs().size());
        EXPECT_EQ(shared->GetInstanceID(), first->GetBehaviourInstanceIDs()[0]);
        first->Destroy();
        EXPECT_EQ(shared, ResolveInstanceID(shared->GetInstanceID()));
        EXPECT_FALSE(first->IsValid());
    }

    // A behaviour whose Awake resets the Animator leaves the playable without memory, with the error.
    TEST_F(AcpControllerBehaviourTest, AResetDuringABehavioursAwakeFreesTheMemoryWithTheError)
    {
        MonoBehaviour* resetting = AddScript(nullptr, g_AcpResetting);
        AnimatorController* controller = Player(resetting);
        AcpResetTarget() = controller;
        ScriptLogCapture log;
        AnimatorControllerPlayable* playable = MakePlayable(controller);
        EXPECT_EQ(1, log.Count("An animator Reset was caused during Resetting::Awake. This will lead to undefined behaviour"));
        EXPECT_FALSE(playable->IsValid());
        EXPECT_FALSE(playable->HasBehaviours());
        EXPECT_EQ(uint32_t(kParameterNoControllerMemory), playable->SetTrigger(NameID("Jump")));
    }

    // Registered as Rigidbody: a body on the Animator's game object that hears the built-in root
    // motion and leaves it unhandled.
    class P2BuiltinListener : public Component
    {
    public:
        P2BuiltinListener(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        const TypeRecord* GetType() const override { return TYPEOF(Rigidbody); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Rigidbody); }
    };
    void P2OnAnimatorMoveBuiltin(Component*, int, MessageData&) { P2Moves().push_back("OnAnimatorMoveBuiltin"); }

    // Animators applying root motion on game objects of their own, each running "Player" with the
    // behaviour on "Jump", under the director; frames go through the evaluation passes.
    class P2RootMotionTest : public AcpControllerBehaviourTest
    {
    protected:
        P2RootMotionTest() : services(AnimatorTestServices()) {}
        void SetUp() override
        {
            AcpControllerBehaviourTest::SetUp();
            P2Moves().clear();
            CreateDirectorManager();
        }
        void TearDown() override
        {
            for (Animator* a : animators)
                a->CleanupBeforeDelete();
            for (GameObject* go : characters)
            {
                while (go->GetComponentCount() > 0)
                {
                    Component* component = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
                    go->GetComponentContainerInternal().pop_back();
                    DeleteEngineObject(component);
                }
                DeleteEngineObject(go);
            }
            GetDirectorManager()->ProcessCommands();
            DestroyDirectorManager();
            for (Object* asset : assets)
                DeleteEngineObject(asset);
            AcpControllerBehaviourTest::TearDown();
        }

        Animator& AddCharacter(MonoBehaviour* behaviour)
        {
            AnimationClip* clips[2];
            for (AnimationClip*& clip : clips)
            {
                clip = CreateObjectOfType<AnimationClip>();
                animationwriter::FillConstantPosition(*clip, 1.0f);
                clip->AwakeAfterLoad(kDidLoadFromDisk);
                assets.push_back(clip);
            }
            AnimatorController* controller = CreateObjectOfType<AnimatorController>();
            controller->SetName("Player");
            animationwriter::FillPlayerController(*controller, clips[0]->GetInstanceID(), clips[1]->GetInstanceID(), behaviour->GetInstanceID());
            controller->AwakeAfterLoad(kDidLoadFromDisk);
            assets.push_back(controller);
            GameObject* go = NewGameObject("Character");
            characters.push_back(go);
            Animator* animator = CreateObjectOfType<Animator>();
            animator->SetRuntimeAnimatorController(controller);
            animator->SetApplyRootMotion(true);
            go->AddComponentInternal(animator);
            go->AddComponentInternal(CreateObjectOfType<P2BuiltinListener>());
            animators.push_back(animator);
            return *animator;
        }

        // A 0.1 s frame: the Animator's graphs advance, then both passes run over their outputs.
        static void Frame(Animator& animator)
        {
            std::vector<PlayableOutput*> list;
            for (const AnimatorBoundOutput& bound : animator.boundOutputs)
                if (PlayableOutput* output = bound.output.Resolve())
                {
                    output->GetGraph()->IncrementFrameCounter();
                    output->GetGraph()->Traverse(kTraversalUpdate, 0, 0, false, 0.1);
                    list.push_back(output);
                }
            UpdateAnimators(list.data(), int(list.size()), true, true, false);
        }
        static bool InJump(Animator& animator)
        {
            AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
            AnimatorStateInfo info;
            return playable != nullptr && !playable->IsInTransition(0) && playable->GetAnimatorStateInfo(0, kAnimatorCurrentState, info) &&
                   uint32_t(info.fullPathHash) == NameID("Base.Jump");
        }

        AnimatorTestScopedServices services;
        std::vector<Animator*> animators;
        std::vector<GameObject*> characters;
        std::vector<Object*> assets;
    };

    // The built-in root motion runs unless the current state's behaviour handles OnStateMove: on
    // "Idle" (no behaviour) it runs; on "Jump" a behaviour with the method takes its place, one
    // without it (it has only enter, update and exit) leaves it to the Animator.
    TEST_F(P2RootMotionTest, ABehaviourHandlingOnStateMoveStopsTheBuiltinRootMotion)
    {
        const std::pair<managed::Class*, std::vector<std::string>> cases[] = {
            {g_P2MovingBehaviour, {"OnStateMove animator Jump layer 0"}},
            {g_AcpStateLogger, {"OnAnimatorMoveBuiltin"}},
        };
        for (const auto& [klass, onJump] : cases)
        {
            SCOPED_TRACE(managed::ClassGetName(klass));
            Animator& animator = AddCharacter(AddScript(nullptr, klass));
            P2Moves().clear();
            Frame(animator);
            ASSERT_TRUE(animator.IsInitialized());
            ASSERT_TRUE(animator.hasStateMachineBehaviours);
            EXPECT_EQ(std::vector<std::string>{"OnAnimatorMoveBuiltin"}, P2Moves()) << "no behaviour on the starting state";

            ASSERT_EQ(uint32_t(kParameterDone), animator.SetTrigger(NameID("Jump")));
            for (int frame = 0; frame < 10 && !InJump(animator); ++frame)
                Frame(animator);
            ASSERT_TRUE(InJump(animator));
            P2Moves().clear();
            Frame(animator);
            ASSERT_TRUE(InJump(animator));
            EXPECT_EQ(onJump, P2Moves());
        }
    }
}

// Registered with the executable's environment: the body before the engine classes start, its handler
// after.
void ProvideControllerBehaviourTestClasses() { ProvideEngineClassImplementation(ClassID::Rigidbody, ConcreteClassImplementation<P2BuiltinListener>()); }
void RegisterControllerBehaviourTestHandlers()
{
    GetMessageHandlerTable().RegisterHandler(TYPEOF(Rigidbody), kOnAnimatorMoveBuiltinMessage, &P2OnAnimatorMoveBuiltin, TYPEOF_BUILTIN(RootMotionData));
}
