#pragma once
// An Animator on "Character" (with a child "A") under a director of its own, with position clips of
// "A", the "SampleController" and "Player" controllers and outputs of other graphs made on demand:
// the fixture of the Animator's tests and of its evaluation passes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Tests/AnimatorTestServices.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Testing/AnimationWriter/AnimatorControllerWriter.h"
#include "Testing/AnimationWriter/ValueClipWriter.h"
#include "Testing/Harness/ScopedServices.h"


// An Animator on "Character" (with a child "A") under the director, with clips and controllers
// made on demand and deleted afterwards.
class AnimatorFixture : public ::testing::Test
{
protected:
    AnimatorFixture() : services(AnimatorTestServices())
    {
        CreateDirectorManager();
        scene = std::make_unique<Scene>();
        root = &scene->Add("Character", nullptr);
        child = &scene->Add("A", root);
        for (Transform* t : {root, child})
            t->GetGameObject().SetActiveFlagInternal(true);
        animator = AddAnimator(*root);
    }
    void TearDown() override
    {
        // The Animators clean up (their graphs go with them), then the scene, the assets, the
        // other graphs and the director.
        for (Animator* a : animators)
            a->CleanupBeforeDelete();
        scene.reset();
        for (Object* object : assets)
            DeleteEngineObject(object);
        for (PlayableGraph* graph : graphs)
            GetDirectorManager()->DestroyGraph(graph->GetHandle());
        GetDirectorManager()->ProcessCommands();
        DestroyDirectorManager();
    }

    Animator* AddAnimator(Transform& transform)
    {
        Animator* added = CreateObjectOfType<Animator>();
        transform.GetGameObject().AddComponentInternal(added);
        animators.push_back(added);
        return added;
    }
    template<class T>
    T* Keep(T* object)
    {
        assets.push_back(object);
        return object;
    }
    jorvane::AnimationClip* PositionClip(float x)
    {
        jorvane::AnimationClip* clip = Keep(CreateObjectOfType<jorvane::AnimationClip>());
        animationwriter::FillConstantPosition(*clip, x);
        clip->AwakeAfterLoad(kDidLoadFromDisk);
        return clip;
    }
    // "SampleController" ("Idle" goes to "Spin" on the trigger "Go") over a clip of "A".
    jorvane::AnimatorController* SampleController()
    {
        jorvane::AnimatorController* controller = Keep(CreateObjectOfType<jorvane::AnimatorController>());
        animationwriter::FillSampleController(*controller, PositionClip(2.0f)->GetInstanceID());
        controller->AwakeAfterLoad(kDidLoadFromDisk);
        return controller;
    }
    jorvane::AnimatorController* PlayerController()
    {
        jorvane::AnimatorController* controller = Keep(CreateObjectOfType<jorvane::AnimatorController>());
        animationwriter::FillPlayerController(*controller, PositionClip(1.0f)->GetInstanceID(), PositionClip(3.0f)->GetInstanceID(), 0);
        controller->AwakeAfterLoad(kDidLoadFromDisk);
        return controller;
    }
    PlayableGraph& OtherGraph()
    {
        PlayableGraph* graph = GetDirectorManager()->CreateGraph("Other");
        graphs.push_back(graph);
        return *graph;
    }
    // An output of another graph over a clip playable, targeting the Animator.
    AnimationPlayableOutput* ClipOutput(Animator& target, jorvane::AnimationClip* clip)
    {
        PlayableGraph& graph = OtherGraph();
        AnimationClipPlayable* playable = graph.CreatePlayable<AnimationClipPlayable>();
        playable->SetClip(clip);
        AnimationPlayableOutput* output = AnimationPlayableOutput::Create(graph, "Clip");
        output->SetTarget(&target);
        EXPECT_TRUE(output->SetSourcePlayable(playable));
        return output;
    }
    // Steps the own controller for two seconds, long enough for any transition to complete.
    static void RunController(Animator& a)
    {
        for (int frame = 0; frame < 20; ++frame)
            a.GetControllerPlayable()->UpdateControllerFrame(0.1f);
    }
    static uint32_t CurrentState(Animator& a)
    {
        AnimatorStateInfo info;
        return a.GetControllerPlayable() != nullptr && a.GetControllerPlayable()->GetAnimatorStateInfo(0, kAnimatorCurrentState, info)
                   ? uint32_t(info.nameHash)
                   : 0;
    }

    AnimatorTestScopedServices services;
    std::unique_ptr<Scene> scene;
    std::vector<Animator*> animators;
    Transform* root = nullptr;
    Transform* child = nullptr;
    Animator* animator = nullptr;
    std::vector<Object*> assets;
    std::vector<PlayableGraph*> graphs;
};
