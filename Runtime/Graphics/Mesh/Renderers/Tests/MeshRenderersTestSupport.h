#pragma once
// The mesh renderer tests' environment (the object model with the transform, renderer, mesh and
// mesh renderer classes, the render-scene pieces and an Animator double) and helpers to build game
// objects.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Mesh/SkinMatrixJobData.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

// A behaviour registered as Animator (the animation module is not linked here): what skinned
// renderers find among their parents when they bind to a skeleton. Its clean-up sends the event that
// clears the bindings, as the module's Animator does.
class AnimatorDouble : public Behaviour
{
public:
    AnimatorDouble(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(Animator); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Animator); }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void CleanupBeforeDelete() override;
};

// The animation module as skinned renderers see it: bone name hashes mapped to skeleton indices by a
// table (a missing one fails), the Animator's job fence, and a skin-matrix function that writes bone i
// as the translation (skeleton index of bone i, 0, 0) and keeps a copy of every job it ran.
class AnimationModuleDouble : public IAnimation
{
public:
    AnimationModuleDouble();
    std::vector<uint32_t> skeleton;
    JobFence animatorFence;
    bool GetSkeletonBoneIndices(Animator&, const uint32_t* hashes, int count, void* out, bool sixteenBit) override;
    JobFence& GetSkinningFence(Animator&) override { return animatorFence; }
    void RegisterBindingHandler(const TypeRecord*, int, IAnimationBinding*) override {}
    void UnregisterBinding(const TypeRecord*, int) override {}
    // The jobs the skin-matrix function ran (from any thread), oldest first; cleared by the fixture.
    static std::vector<SkinMatrixJobData> RanJobs();
    static void ClearRanJobs();

private:
    static void Run(SkinMatrixJobData& job);
};

// The messages skinned mesh renderers received ("OnMeshFilterChanged").
std::vector<std::string>& ReceivedRendererMessages();

class MeshRenderersFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // An active game object with a transform at the position.
    GameObject* NewGameObject(const char* name, const Vector3f& position = Vector3f(0, 0, 0), bool active = true);
    // An active game object under the parent (a root when null, its ID then added to roots) at the
    // local position; its transform.
    Transform& NewNode(const char* name, Transform* parent, const Vector3f& localPosition, std::vector<int32_t>& roots);
    // Deletes the game object with its children and components, children first; a game object's
    // components (renderers) go while its transform is still in the hierarchy.
    static void DestroyGameObjectTree(GameObject* go);
    // Deletes the trees of the listed root game objects, then the listed meshes, where they still exist.
    static void DestroyTracked(const std::vector<int32_t>& roots, const std::vector<int32_t>& meshes);
    template<class T>
    T* AddComponent(GameObject& go)
    {
        T* component = CreateObjectOfType<T>();
        component->Reset();
        component->ResetWithContext();
        go.AddComponentInternal(component);
        m_Components.push_back(component->GetInstanceID());
        return component;
    }

private:
    std::vector<int32_t> m_Components;
};
